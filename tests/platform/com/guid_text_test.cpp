// GUIDs as text, both ways.
#include <ce/objbase.h>

#include <gtest/gtest.h>

namespace {

const CLSID kClass = {0x93AFDD66, 0xD450, 0x42F5, {0x99, 0x97, 0x1E, 0x58, 0xC5, 0x58, 0x22, 0x92}};

TEST(GuidText, WritesTheBracedUpperCaseForm) {
    // The four spare characters are filled with '#' so that a write past the stated size shows up.
    WCHAR text[CHARS_IN_GUID + 4];
    std::fill(std::begin(text), std::end(text), L'#');
    // The returned count includes the terminator: 38 visible characters and one zero make
    // CHARS_IN_GUID.
    EXPECT_EQ(StringFromGUID2(kClass, text, CHARS_IN_GUID), CHARS_IN_GUID);
    EXPECT_STREQ(text, L"{93AFDD66-D450-42F5-9997-1E58C5582292}");
    EXPECT_EQ(text[CHARS_IN_GUID], L'#');
    // A buffer one character short yields 0 instead of a truncated text.
    EXPECT_EQ(StringFromGUID2(kClass, text, CHARS_IN_GUID - 1), 0);
}

TEST(GuidText, ReadsEitherCaseAndRefusesAnythingElse) {
    CLSID read;
    EXPECT_EQ(CLSIDFromString(L"{93afdd66-d450-42f5-9997-1e58c5582292}", &read), S_OK);
    EXPECT_TRUE(IsEqualCLSID(read, kClass));

    const wchar_t* bad[] = {
        L"93AFDD66-D450-42F5-9997-1E58C5582292",     // no braces
        L"{93AFDD66-D450-42F5-9997-1E58C558229}",    // short
        L"{93AFDD66-D450-42F5-9997-1E58C55822920}",  // long
        L"{93AFDD66-D450-42F5-9997+1E58C5582292}",   // wrong separator
        L"{93AFDD6G-D450-42F5-9997-1E58C5582292}",   // not hex
    };
    for (const wchar_t* text : bad) {
        SCOPED_TRACE(testing::Message() << static_cast<const void*>(text));
        // Starting from a real id proves that this failing call zeroed the result, and not the one
        // of an earlier row.
        read = kClass;
        EXPECT_EQ(CLSIDFromString(text, &read), CO_E_CLASSSTRING);
        EXPECT_TRUE(IsEqualCLSID(read, GUID_NULL));
        // The same bad text gives a different error here than from CLSIDFromString.
        EXPECT_EQ(IIDFromString(text, &read), E_INVALIDARG);
    }
}

}  // namespace
