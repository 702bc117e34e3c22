// The registry functions in one process: exact results, sizes and buffers.
#include <ce/windows.h>
#include <ce_testing/seams.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "temp_device.h"

namespace {

// This byte occurs in none of the values stored below, so a buffer byte that still holds it was
// not written by the call under test.
constexpr BYTE kFill = 0xAB;

// An open key that closes itself.
class Key {
public:
    Key() = default;
    // An open that failed and left null behind has nothing to close.
    ~Key() { if (handle_) RegCloseKey(handle_); }
    // A copy would close the same handle a second time, which RegCloseKey answers with
    // ERROR_INVALID_HANDLE.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Hands out the bare slot without closing what it holds, so use it for one open per object; a
    // second open through it would lose the first handle.
    HKEY* put() { return &handle_; }
    HKEY get() const { return handle_; }
private:
    HKEY handle_ = nullptr;
};

// googletest builds a new fixture for each test, so each one has a TempDevice of its own. Handles
// from Create are closed in TearDown, which runs before device_ is destroyed. Tests that open keys
// in other ways close them themselves, by RegCloseKey or through Key.
class RegistryTest : public ::testing::Test {
protected:
    // Failures armed with CeSeamFail could otherwise reach from one test into the next, as the
    // tests share a process.
    void SetUp() override { CeSeamReset(); }

    // Creates HKLM\path and answers its handle (owned by the test).
    HKEY Create(const wchar_t* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that answers a handle. After a failure the caller therefore carries
        // on with whatever key holds.
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                                 disposition));
        opened_.push_back(key);
        return key;
    }
    void SetDword(HKEY key, const wchar_t* name, DWORD value) {
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
    }
    void TearDown() override {
        // The results go unchecked, since a test may leave a handle whose key it has deleted, as
        // the one for deleting keys does.
        for (HKEY key : opened_) RegCloseKey(key);
    }

    ombrix::test::TempDevice device_;
    std::vector<HKEY> opened_;
};

TEST_F(RegistryTest, CreateMakesParentsAndReportsWhetherTheKeyIsNew) {
    DWORD disposition = 0xdeadbeef;
    SetLastError(0xdeadbeef);
    Create(L"Software\\Ombrix\\Deep\\Key", &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    EXPECT_EQ(0xdeadbeefu, GetLastError());  // the registry reports through its result only

    // The path differs from the first one only in case, so it has to reach the same key and not
    // make a second one beside it.
    Create(L"SOFTWARE\\ombrix\\deep\\KEY", &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);

    Key parent;
    // Shows that the parent became a key of its own. One trailing backslash is accepted here,
    // while a leading or doubled one is a bad path in the next test.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\OMBRIX\\Deep\\", 0, KEY_READ, parent.put()));
    Key child;
    // The path is relative to the open parent, and an access mask of 0 is enough to open.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(parent.get(), L"key", 0, 0, child.put()));
}

TEST_F(RegistryTest, OpenAndCreateRejectBadArguments) {
    // A single name of 256 characters. It gets ERROR_INVALID_PARAMETER, unlike the misplaced
    // backslashes, which get ERROR_BAD_PATHNAME.
    const std::wstring tooLong(256, L'x');
    struct Case {
        HKEY root;
        const wchar_t* path;
        LONG open;
        LONG create;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, L"Software\\Missing", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, L"\\Software", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {HKEY_LOCAL_MACHINE, L"Software\\\\Twice", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {reinterpret_cast<HKEY>(0x1234), L"Software", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {HKEY_LOCAL_MACHINE, tooLong.c_str(), ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
    };
    // The open has to come before the create: in the first row the create succeeds and makes the
    // very key that the open expects to be missing.
    for (const auto& c : cases) {
        // Starts as something other than null, so the check below proves that a failed open writes
        // null to its output.
        HKEY key = reinterpret_cast<HKEY>(0x55);
        EXPECT_EQ(c.open, RegOpenKeyExW(c.root, c.path, 0, KEY_READ, &key)) << c.path;
        if (c.open != ERROR_SUCCESS) {
            EXPECT_EQ(nullptr, key) << c.path;
        }
        EXPECT_EQ(c.create, RegCreateKeyExW(c.root, c.path, 0, nullptr, 0, 0, nullptr, &key, nullptr)) << c.path;
        if (c.create == ERROR_SUCCESS) RegCloseKey(key);
    }
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, 0, nullptr));
}

TEST_F(RegistryTest, ValuesComeBackAsStored) {
    const wchar_t text[] = L"\\Program Files\\TCPMP";
    // The literal's own terminator supplies the second null that ends the list: "one", null,
    // "two", null, null make 9 characters, and sizeof counts them all.
    const wchar_t multi[] = L"one\0two\0";
    const DWORD dword = 0x01020304;
    const BYTE binary[] = {0, 1, 2, 0xff};
    struct Case {
        const wchar_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {L"Dword", REG_DWORD, &dword, sizeof dword},
        {L"Text", REG_SZ, text, sizeof text},
        {L"Expand", REG_EXPAND_SZ, text, sizeof text},
        {L"Unterminated", REG_SZ, text, 3 * sizeof(wchar_t)},
        {L"Binary", REG_BINARY, binary, sizeof binary},
        {L"Multi", REG_MULTI_SZ, multi, sizeof multi},
        {L"Empty", REG_BINARY, nullptr, 0},
        {L"", REG_SZ, text, sizeof text},
    };
    HKEY key = Create(L"Software\\Values");
    // The whole table is written before anything is read, so a write that disturbed another value,
    // or the default one named "", would show up in the second loop.
    for (const auto& c : cases) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size));
    }
    for (const auto& c : cases) {
        // The 8 spare bytes keep the buffer from being empty for the value of size 0 and leave
        // room for the guard byte checked at the end.
        std::vector<BYTE> buffer(c.size + 8, kFill);
        DWORD type = 0xdeadbeef;
        DWORD size = static_cast<DWORD>(buffer.size());
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, c.name, nullptr, &type, buffer.data(), &size)) << c.name;
        EXPECT_EQ(c.type, type) << c.name;
        ASSERT_EQ(c.size, size) << c.name;
        // The empty value has a null data pointer, which memcmp must not be given even for a
        // length of 0.
        if (c.size) {
            EXPECT_EQ(0, std::memcmp(c.data, buffer.data(), c.size)) << c.name;
        }
        // The byte right after the data must be untouched. For "Unterminated" that is the byte
        // after the three characters "\Pr", so the query may not add a terminator of its own.
        EXPECT_EQ(kFill, buffer[c.size]) << c.name;
    }
}

TEST_F(RegistryTest, QueryReportsSizesAndMissingValues) {
    HKEY key = Create(L"Software\\TCPMP");
    const wchar_t location[] = L"\\Storage Card\\Program Files\\TCPMP";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Location", 0, REG_SZ, reinterpret_cast<const BYTE*>(location), sizeof location));

    // Size only.
    DWORD type = 0, size = 0;
    // With no buffer the size passed in does not matter: it is 0 here and the call still succeeds
    // and answers the full size.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Location", nullptr, &type, nullptr, &size));
    EXPECT_EQ(sizeof location, size);

    // A short buffer: the size needed, and the buffer untouched.
    BYTE small[8];
    std::memset(small, kFill, sizeof small);
    size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, L"Location", nullptr, &type, small, &size));
    EXPECT_EQ(sizeof location, size);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    for (BYTE b : small) EXPECT_EQ(kFill, b);

    // A missing value leaves the outputs alone.
    type = 0xdeadbeef;
    size = 520;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"OBlogging", nullptr, &type, small, &size));
    EXPECT_EQ(0xdeadbeefu, type);
    EXPECT_EQ(520u, size);
    // The default value is missing too until it is set; NULL and "" both name it.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size));
    SetDword(key, L"", 7);
    DWORD value = 0;
    size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(7u, value);

    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key, L"Location", nullptr, nullptr, small, nullptr));
    // Null data is an error only with a size above 0; with size 0 it stores an empty value, as
    // "Empty" does in the test above.
    EXPECT_EQ(ERROR_NOACCESS, RegSetValueExW(key, L"Bad", 0, REG_BINARY, nullptr, 4));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    // The umlauts make sure that case is folded beyond the ASCII letters.
    HKEY key = Create(L"Software\\Ärger");
    SetDword(key, L"OBlogging", 1);
    SetDword(key, L"OBLOGGING", 0);  // the same value
    SetDword(key, L"Größe", 5);

    Key again;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\äRGER", 0, 0, again.put()));
    // The 9 is neither of the two numbers written, so reading 0 proves that the second write
    // replaced the first.
    DWORD value = 9, size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(again.get(), L"oblogging", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(0u, value);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(again.get(), L"GRÖßE", nullptr, nullptr, nullptr, &size));

    WCHAR name[32];
    DWORD length = 32;
    // On input length is the buffer's capacity in characters; on output it is the name's length
    // without its terminator. That is why it is set again before the next call.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(again.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::wstring(L"OBlogging"), std::wstring(name, length));
    length = 32;
    // The name comes back as Create spelled it, not as "SOFTWARE" from the later open.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::wstring(L"Software"), std::wstring(name, length));
}

TEST_F(RegistryTest, DeleteKeyRemovesItsSubkeysAndOrphansOpenHandles) {
    // This handle lies two levels below the key deleted later, so the deletion has to reach
    // handles to descendants too.
    HKEY deep = Create(L"Software\\Tree\\A\\B");
    SetDword(deep, L"v", 1);
    Create(L"Software\\Tree\\C");
    Create(L"Software\\Keep");

    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"software\\TREE"));
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tree", 0, 0, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Keep", 0, 0, &key));
    RegCloseKey(key);

    // A handle to a deleted key stays deleted, even once the path exists again.
    Create(L"Software\\Tree\\A\\B");
    DWORD size = 0, value = 2;
    WCHAR name[8];
    DWORD length = 8;
    // A handle that looked its path up again on each call would find the new B, which has no "v",
    // and answer ERROR_FILE_NOT_FOUND here.
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(deep, L"v", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(deep, L"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value));
    EXPECT_EQ(ERROR_KEY_DELETED, RegEnumValueW(deep, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyExW(deep, L"X", 0, nullptr, 0, 0, nullptr, &key, nullptr));

    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Nothing"));
    // An empty path names the root itself, which cannot be deleted.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""));
}

TEST_F(RegistryTest, DeleteValue) {
    HKEY key = Create(L"Software\\TCPMP");
    SetDword(key, L"OBPopup", 1);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, L"obpopup"));
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"OBPopup", nullptr, nullptr, nullptr, &size));
    // The exact spelling fails as well once the value is gone, so a repeated delete reports the
    // missing value and not success.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, L"OBPopup"));
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrder) {
    HKEY key = Create(L"Software\\List");
    // Creation order differs from both sorted orders: alpha, Middle, Zeta without regard to case,
    // and Middle, Zeta, alpha by character code.
    for (const wchar_t* sub : {L"Zeta", L"alpha", L"Middle"}) {
        HKEY child = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(key, sub, 0, nullptr, 0, 0, nullptr, &child, nullptr));
        RegCloseKey(child);
    }
    SetDword(key, L"second", 2);
    SetDword(key, L"first", 1);
    SetDword(key, L"second", 22);  // rewriting keeps the place

    const wchar_t* expectedKeys[] = {L"Zeta", L"alpha", L"Middle"};
    for (DWORD i = 0; i < 3; ++i) {
        WCHAR name[16];
        // The filler shows that just one terminator is written after the name: for "Zeta", name[4]
        // is null and name[5] is still '#'.
        std::fill(std::begin(name), std::end(name), L'#');
        DWORD length = 16;
        FILETIME written{};
        ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, &written));
        EXPECT_EQ(std::wstring(expectedKeys[i]), std::wstring(name, length));
        EXPECT_EQ(L'\0', name[length]);
        EXPECT_EQ(L'#', name[length + 1]);
        // The high half counts steps of 2^32 times 100 ns, about 429 seconds, from 1601, so any
        // present-day time makes it non-zero.
        EXPECT_NE(0u, written.dwHighDateTime);
    }
    WCHAR name[16];
    DWORD length = 16;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr));
    length = 4;  // "Zeta" needs 5 with its terminator
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));

    struct Expected {
        const wchar_t* name;
        DWORD value;
    } expectedValues[] = {{L"second", 22}, {L"first", 1}};
    // "second" stays at index 0 and carries 22, the number from its rewrite.
    for (DWORD i = 0; i < 2; ++i) {
        length = 16;
        DWORD type = 0, value = 0, size = sizeof value;
        ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(key, i, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
        EXPECT_EQ(std::wstring(expectedValues[i].name), std::wstring(name, length));
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
        EXPECT_EQ(expectedValues[i].value, value);
    }
    length = 16;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr));
    // Two bytes cannot hold a DWORD, so the call reports the 4 it needs through size.
    DWORD size = 2;
    BYTE small[2];
    length = 16;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(key, 0, name, &length, nullptr, nullptr, small, &size));
    EXPECT_EQ(4u, size);

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    // The longest names are "Middle" and "second", 6 characters each without the terminator, so a
    // buffer sized from these maxima needs room for 7. The largest value is a DWORD of 4 bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                              &maxValueName, &maxValue, nullptr, nullptr));
    EXPECT_EQ(3u, subKeys);
    EXPECT_EQ(6u, maxSubKey);
    EXPECT_EQ(2u, values);
    EXPECT_EQ(6u, maxValueName);
    EXPECT_EQ(4u, maxValue);
}

TEST_F(RegistryTest, HandlesCloseOnceRootsAlways) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, 0, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(key));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegFlushKey(key));
    // Closing a root succeeds but does not end it: the opens below through two of them answer
    // ERROR_FILE_NOT_FOUND, not ERROR_INVALID_HANDLE.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER}) EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(root));

    // The three roots are separate trees.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, 0, &key));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Software", 0, 0, &key));
}

TEST_F(RegistryTest, SeamMakesTheChosenCallFail) {
    // The key and its value are made before anything is armed, because Create and SetDword use two
    // of the functions that are made to fail below.
    HKEY key = Create(L"Software\\TCPMP");
    SetDword(key, L"OBlogging", 1);
    DWORD value = 0, size = sizeof value;
    HKEY other = nullptr;
    // The lambdas capture by reference, so both runs of a row work on the same key, value, size
    // and other.
    struct Case {
        const char* call;
        std::function<LONG()> run;
    } cases[] = {
        {"RegOpenKeyExW", [&] { return RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, 0, &other); }},
        {"RegCreateKeyExW", [&] { return RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, nullptr, 0, 0, nullptr, &other, nullptr); }},
        {"RegQueryValueExW", [&] { return RegQueryValueExW(key, L"OBlogging", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size); }},
        {"RegSetValueExW", [&] { return RegSetValueExW(key, L"OBlogging", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value); }},
    };
    for (const auto& c : cases) {
        CeSeamReset();
        CeSeamFail(c.call, ERROR_ACCESS_DENIED, 0, 1);
        EXPECT_EQ(ERROR_ACCESS_DENIED, c.run()) << c.call;
        EXPECT_EQ(ERROR_SUCCESS, c.run()) << c.call;  // only the one call failed
        // Only the open and create rows fill other, in their second run; for the remaining rows it
        // stays null.
        if (other) RegCloseKey(other);
        other = nullptr;
    }
}

}  // namespace
