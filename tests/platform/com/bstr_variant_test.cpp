// BSTR layout and VARIANT ownership.
#include <ce/oleauto.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Counts its references; VariantClear/VariantCopy must move that count.
struct Counted final : IUnknown {
    // The initial 1 is the test's own reference. The objects live on the stack, so Release just
    // counts and must not delete.
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

// A BSTR points at its first character and the byte length sits directly before it. Copying with
// memcpy reads it without alignment or aliasing trouble; s must not be null.
DWORD Prefix(BSTR s) {
    DWORD bytes;
    std::memcpy(&bytes, reinterpret_cast<char*>(s) - sizeof(DWORD), sizeof(DWORD));
    return bytes;
}

TEST(Bstr, CarriesItsByteLengthBeforeTheTextAndATerminatorAfterIt) {
    BSTR s = SysAllocString(L"video");
    ASSERT_NE(s, nullptr);
    // The prefix counts bytes and leaves out the terminator: five characters give 5 *
    // sizeof(WCHAR).
    EXPECT_EQ(Prefix(s), 5 * sizeof(WCHAR));
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(SysStringByteLen(s), 5 * sizeof(WCHAR));
    EXPECT_EQ(s[5], L'\0');
    SysFreeString(s);
}

TEST(Bstr, KeepsEmbeddedZerosAndZeroFillsWithoutSource) {
    // The explicit length keeps the zero at index 1; SysAllocString would stop there and return
    // one character.
    BSTR s = SysAllocStringLen(L"a\0b", 3);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[2], L'b');
    SysFreeString(s);

    BSTR blank = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(blank, nullptr);
    // Index 4 is the terminator behind the four characters, hence <=.
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(blank[i], L'\0');
    SysFreeString(blank);
}

TEST(Bstr, NullIsTheEmptyText) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // Unlike a null source, L"" gives a real allocation that has to be freed, though both have
    // length 0.
    BSTR empty = SysAllocString(L"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

TEST(Variant, ClearFreesWhatItOwnsAndLeavesReferencesAlone) {
    Counted object;
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    // This reference is the variant's own: the count goes to 2 here and VariantClear brings it
    // back to 1.
    object.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(v.vt, VT_EMPTY);

    IUnknown* held = &object;
    // With VT_BYREF the variant merely points at `held` and owns no reference, so clearing must
    // leave the count alone.
    v.vt = VT_UNKNOWN | VT_BYREF;
    v.ppunkVal = &held;
    VariantClear(&v);
    EXPECT_EQ(object.refs, 1u);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"freed by clear");  // the leak checker of the sanitizer build watches this
    VariantClear(&v);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, CopyDuplicatesStringsAndReferences) {
    Counted object;
    VARIANT a, b;
    VariantInit(&a);
    // VariantCopy first clears its destination, so b needs a valid vt before the copy.
    VariantInit(&b);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(L"text");
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // Both variants are cleared below, so a shared pointer would be freed twice.
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_STREQ(b.bstrVal, L"text");
    VariantClear(&a);
    VariantClear(&b);

    // a borrows the object's initial reference; the copy in b adds the second, which clearing b
    // gives back.
    a.vt = VT_DISPATCH;
    a.punkVal = &object;
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(object.refs, 2u);
    VariantClear(&b);
    EXPECT_EQ(object.refs, 1u);
}

}  // namespace
