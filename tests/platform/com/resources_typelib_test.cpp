// Module resources, and type libraries loaded from them and registered.
#include "com_test_util.h"

#include <ce/objbase.h>
#include <temp_device.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using com_test::RegString;
using com_test::Wide;

// Loads the test server directly as a module, without going through COM, so that its resource
// table can be searched through module_.
class ModuleTest : public testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(Wide(TEST_SERVER).c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }

    // Copies the bytes using the resource's size, because that size leaves out any terminator. The
    // pointer belongs to the loaded module, and res must not be null, which callers assert first.
    std::string Data(HRSRC res) {
        auto* data = static_cast<const char*>(LockResource(LoadResource(module_, res)));
        return std::string(data, SizeofResource(module_, res));
    }

    ombrix::test::TempDevice device_;
    HMODULE module_ = nullptr;
};

TEST_F(ModuleTest, FindsResourcesByNumberOrTextAndLanguage) {
    // The table gives this entry 3 bytes of "english", so "eng" shows that the stored size is
    // respected.
    HRSRC res = FindResourceW(module_, MAKEINTRESOURCEW(7), RT_RCDATA);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(Data(res), "eng");

    res = FindResourceW(module_, L"GREETING", L"words");  // texts ignore letter case
    ASSERT_NE(res, nullptr);
    // Two entries share this type and name; without a language the English one (1033) is expected,
    // not the German one (1031).
    EXPECT_EQ(Data(res), "english");

    // FindResourceExW takes the type before the name, the reverse of FindResourceW.
    res = FindResourceExW(module_, L"Words", L"Greeting", 1031);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(Data(res), "deutsch");
}

TEST_F(ModuleTest, TellsWhichPartOfTheLookupFailed) {
    // The lookup goes from type to name to language. A row matches up to one of these levels and
    // fails there, so the error tells which level it was.
    struct Case {
        LPCWSTR type;
        LPCWSTR name;
        WORD language;
        DWORD error;
    } cases[] = {
        {L"Missing", L"Greeting", 1033, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {L"Words", L"Farewell", 1033, ERROR_RESOURCE_NAME_NOT_FOUND},
        {L"Words", MAKEINTRESOURCEW(1), 1033, ERROR_RESOURCE_NAME_NOT_FOUND},
        {L"Words", L"Greeting", 1036, ERROR_RESOURCE_LANG_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // The marker makes sure the error read below was set by this call and is not left from the
        // previous row.
        SetLastError(0xdeadbeef);
        EXPECT_EQ(FindResourceExW(module_, c.type, c.name, c.language), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A program without a resource table.
    SetLastError(0xdeadbeef);
    // A null module stands for the running program itself.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), L"TYPELIB"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST_F(ModuleTest, LoadsTheTypeLibraryOfAModule) {
    ITypeLib* lib = nullptr;
    // The path names the server module, so the library text comes from its TYPELIB resource number
    // 1, kTypeLib in test_server.cpp.
    ASSERT_EQ(LoadTypeLib(Wide(TEST_SERVER).c_str(), &lib), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    WCHAR id[CHARS_IN_GUID];
    StringFromGUID2(attr->guid, id, CHARS_IN_GUID);
    EXPECT_STREQ(id, L"{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(attr->wMajorVerNum, 2);
    // The version "2.10" is two whole numbers, so the minor part is 10 and not 1.
    EXPECT_EQ(attr->wMinorVerNum, 10);
    lib->ReleaseTLibAttr(attr);

    // Infos are numbered in the order of the text: the interface is 0 and the coclass 1. The
    // importlib line does not count, so index 2 below is past the end.
    ASSERT_EQ(lib->GetTypeInfoCount(), 2u);
    TYPEKIND kind;
    EXPECT_EQ(lib->GetTypeInfoType(1, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_COCLASS);
    // The caller owns the returned strings and frees them; parts that are not wanted are passed as
    // null.
    BSTR name = nullptr, doc = nullptr;
    ASSERT_EQ(lib->GetDocumentation(0, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, L"ITest");
    EXPECT_STREQ(doc, L"ITest Interface");
    SysFreeString(name);
    SysFreeString(doc);
    EXPECT_EQ(lib->GetDocumentation(2, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfo(1, &info), S_OK);
    TYPEATTR* typeAttr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&typeAttr), S_OK);
    // The flag comes from the word "creatable" on the coclass line.
    EXPECT_TRUE(typeAttr->wTypeFlags & TYPEFLAG_FCANCREATE);
    // Attributes go back to the object that lent them, before that object is released.
    info->ReleaseTypeAttr(typeAttr);
    info->Release();
    lib->Release();
}

TEST_F(ModuleTest, RefusesWhatIsNoTypeLibrary) {
    // A non-null start value, so that the null check proves the failed load cleared it.
    ITypeLib* lib = reinterpret_cast<ITypeLib*>(0x1);
    EXPECT_EQ(LoadTypeLib(L"\\Windows\\missing.dll", &lib), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(lib, nullptr);

    // Besides a missing header and a missing library line, the rows cover a version without a
    // minor part, an unclosed quote and an unknown keyword.
    const char* malformed[] = {
        "not a type library\n",
        "CE-TYPELIB 1\n",  // no library line
        "CE-TYPELIB 1\nlibrary X {11111111-2222-3333-4444-555555555555} 1 0 \"doc\"\n",
        "CE-TYPELIB 1\nlibrary X {11111111-2222-3333-4444-555555555555} 1.0 0 \"doc\n",
        "CE-TYPELIB 1\nlibrary X {11111111-2222-3333-4444-555555555555} 1.0 0 \"doc\"\nwidget Y\n",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        // The same file is rewritten for each text, so the loader has to read it afresh every
        // time.
        device_.writeFile("\\Windows\\bad.tlb", text);
        EXPECT_EQ(LoadTypeLib(L"\\Windows\\bad.tlb", &lib), TYPE_E_INVDATAREAD);
    }
}

TEST_F(ModuleTest, RegistersTheLibraryAndItsInterfaces) {
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(Wide(TEST_SERVER).c_str(), &lib), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib, L"\\Windows\\comtestserver.dll", L"\\Windows\\"), S_OK);
    // The library can go before the checks, since those read the registry alone.
    lib->Release();

    // The key writes the version in hexadecimal, so 2.10 becomes "2.a", while the readable title
    // keeps "2.10".
    const std::wstring lib0 = L"TypeLib\\{11111111-2222-3333-4444-555555555555}\\2.a";
    const std::wstring iface = L"Interface\\{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
    struct Entry {
        std::wstring key;
        // Null selects the key's default value.
        LPCWSTR value;
        LPCWSTR content;
    } entries[] = {
        {lib0, nullptr, L"Test 2.10 Type Library"},
        {lib0 + L"\\0\\win32", nullptr, L"\\Windows\\comtestserver.dll"},
        {lib0 + L"\\FLAGS", nullptr, L"0"},
        {lib0 + L"\\HELPDIR", nullptr, L"\\Windows\\"},
        {iface, nullptr, L"ITest"},
        {iface + L"\\ProxyStubClsid32", nullptr, L"{00020424-0000-0000-C000-000000000046}"},
        {iface + L"\\TypeLib", nullptr, L"{11111111-2222-3333-4444-555555555555}"},
        {iface + L"\\TypeLib", L"Version", L"2.a"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(ce::ToUtf8(e.key));
        EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, e.key, e.value), std::wstring(e.content));
    }
    // Classes are not interfaces.
    EXPECT_FALSE(com_test::KeyExists(HKEY_CLASSES_ROOT, L"Interface\\{6B3C1D2E-0F4A-4B5C-8D6E-7F8091A2B3C4}"));
}

}  // namespace
