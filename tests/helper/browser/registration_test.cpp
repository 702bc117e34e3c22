// The built Ombrix.dll: its exports and what its registration writes.
#include <ce/objbase.h>
#include <ce/ocidl.h>
#include <ce/windows.h>
#include <ce_internal/text.h>
#include <registry_values.h>
#include <temp_device.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Loads the built DLL from a path on a temporary device, calls its exports by name and compares
// the registry with what registration should leave there. A test begins with Load, which fills
// module_, and Call then looks up an export and runs it. WriteString plants values between two
// registrations to show which keys are rebuilt and which are kept. TearDown unloads the module, so
// an object obtained from the DLL must be released within its test.
typedef HRESULT(WINAPI* ServerProc)();

// The same class id appears in kHelperEntry and, in binary form, in the last test. The three must
// agree.
const std::wstring kClassKey = L"CLSID\\{93AFDD66-D450-42F5-9997-1E58C5582292}";
// Lies under HKEY_LOCAL_MACHINE, while the other key constants are relative to HKEY_CLASSES_ROOT.
const std::wstring kHelperEntry =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
    L"{93AFDD66-D450-42F5-9997-1E58C5582292}";
const std::wstring kTypeLib = L"TypeLib\\{805175F7-C687-44E4-82C4-F2E2E501DC1A}\\1.0";
const std::wstring kInterface = L"Interface\\{C1B27B94-DBAF-48F3-A3E0-C87035131E9D}";

using ombrix::test::KeyExists;
using ombrix::test::RegString;

// Opens the key or creates it when missing. A null name sets the key's default value.
void WriteString(HKEY root, const std::wstring& subKey, LPCWSTR name, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The registry wants the size in bytes with the terminating zero included: "kept" is stored as
    // 4 + 1 characters.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

class OmbrixDll : public testing::Test {
protected:
    // Installs the DLL at a device path and loads it from there.
    void Load(const std::string& devicePath) {
        device_.install(OMBRIX_DLL, devicePath);
        module_ = LoadLibraryW(ce::FromUtf8(devicePath).c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    HRESULT Call(const char* name) {
        // The step through void (*)() keeps compilers from warning about a direct cast between
        // unrelated function types.
        auto proc = reinterpret_cast<ServerProc>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
        // A missing export yields E_NOTIMPL, so the caller's comparison fails instead of a null
        // pointer being called.
        return proc ? proc() : E_NOTIMPL;
    }

    ombrix::test::TempDevice device_;
    HMODULE module_ = nullptr;
};

TEST_F(OmbrixDll, ExportsTheServerEntryPointsAndCarriesItsResources) {
    Load("\\Windows\\Ombrix.dll");
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
        EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
    }
    EXPECT_EQ(GetProcAddress(module_, "StartLoad"), nullptr);
    // Language 1033 is 0x409, the same number that names the 409 subkey of the type library entry.
    HRSRC typeLib = FindResourceExW(module_, L"TYPELIB", MAKEINTRESOURCEW(1), 1033);
    HRSRC script = FindResourceExW(module_, L"REGISTRY", MAKEINTRESOURCEW(101), 1033);
    EXPECT_NE(typeLib, nullptr);
    EXPECT_NE(script, nullptr);
}

TEST_F(OmbrixDll, RegistrationWritesEveryEntry) {
    Load("\\Windows\\Ombrix.dll");
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    // A null value stands for the key's default value; the ThreadingModel and Version rows name
    // theirs.
    struct Entry {
        HKEY root;
        std::wstring key;
        LPCWSTR value;
        LPCWSTR content;
    } entries[] = {
        {HKEY_CLASSES_ROOT, L"IEHlprObj.IEHlprObj.1", nullptr, L"IEHlprObj Class"},
        {HKEY_CLASSES_ROOT, L"IEHlprObj.IEHlprObj.1\\CLSID", nullptr, L"{93AFDD66-D450-42F5-9997-1E58C5582292}"},
        {HKEY_CLASSES_ROOT, L"IEHlprObj.IEHlprObj", nullptr, L"IEHlprObj Class"},
        {HKEY_CLASSES_ROOT, L"IEHlprObj.IEHlprObj\\CurVer", nullptr, L"IEHlprObj.IEHlprObj.1"},
        {HKEY_CLASSES_ROOT, kClassKey, nullptr, L"IEHlprObj Class"},
        {HKEY_CLASSES_ROOT, kClassKey + L"\\ProgID", nullptr, L"IEHlprObj.IEHlprObj.1"},
        {HKEY_CLASSES_ROOT, kClassKey + L"\\VersionIndependentProgID", nullptr, L"IEHlprObj.IEHlprObj"},
        {HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr, L"\\Windows\\Ombrix.dll"},
        {HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {HKEY_CLASSES_ROOT, kTypeLib, nullptr, L"IEHelper 1.0 Type Library"},
        {HKEY_CLASSES_ROOT, kTypeLib + L"\\409\\win32", nullptr, L"\\Windows\\Ombrix.dll"},
        {HKEY_CLASSES_ROOT, kTypeLib + L"\\FLAGS", nullptr, L"0"},
        {HKEY_CLASSES_ROOT, kTypeLib + L"\\HELPDIR", nullptr, L"\\Windows\\"},
        {HKEY_CLASSES_ROOT, kInterface, nullptr, L"IIEHlprObj"},
        {HKEY_CLASSES_ROOT, kInterface + L"\\TypeLib", nullptr, L"{805175F7-C687-44E4-82C4-F2E2E501DC1A}"},
        {HKEY_CLASSES_ROOT, kInterface + L"\\TypeLib", L"Version", L"1.0"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(ce::ToUtf8(e.key));
        EXPECT_EQ(RegString(e.root, e.key, e.value), std::wstring(e.content));
    }
    // These two keys are checked for presence alone.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Programmable"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kHelperEntry));
}

TEST_F(OmbrixDll, RegisteringAgainRebuildsTheClassKeyOnly) {
    Load("\\Windows\\Ombrix.dll");
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    // Planted entries tell a key that is deleted and rebuilt from one that is merely written over.
    // Those under the class key must vanish, while Extra and Mark elsewhere must survive.
    WriteString(HKEY_CLASSES_ROOT, kClassKey + L"\\Stale", nullptr, L"left over");
    WriteString(HKEY_CLASSES_ROOT, kClassKey + L"\\Programmable", L"Stale", L"left over");
    // Registration has to set this default value back even though it leaves the rest of the key
    // alone.
    WriteString(HKEY_CLASSES_ROOT, L"IEHlprObj.IEHlprObj.1", nullptr, L"changed");
    WriteString(HKEY_CLASSES_ROOT, L"IEHlprObj.IEHlprObj.1", L"Extra", L"kept");
    WriteString(HKEY_LOCAL_MACHINE, kHelperEntry, L"Mark", L"kept");

    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Stale"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Programmable"));
    // The key exists again without its planted value, so it was recreated and not just left in
    // place.
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, kClassKey + L"\\Programmable", L"Stale"), std::nullopt);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, L"IEHlprObj.IEHlprObj.1"), L"IEHlprObj Class");
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, L"IEHlprObj.IEHlprObj.1", L"Extra"), L"kept");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kHelperEntry, L"Mark"), L"kept");
}

TEST_F(OmbrixDll, UnregisterRemovesNothing) {
    Load("\\Windows\\Ombrix.dll");
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    // Success is reported although the entries stay. The checks sample the class, program id, type
    // library and helper keys.
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"IEHlprObj.IEHlprObj.1"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kTypeLib));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kHelperEntry));
}

// A quote in the DLL's folder must not end the script's quoted path early.
TEST_F(OmbrixDll, PathWithQuoteIsRegisteredWhole) {
    Load("\\Program Files\\Bob's Tools\\Ombrix.dll");
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"),
              L"\\Program Files\\Bob's Tools\\Ombrix.dll");
    // HELPDIR is the folder part of the same path with its closing backslash, so the quote has to
    // survive here as well.
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, kTypeLib + L"\\HELPDIR"), L"\\Program Files\\Bob's Tools\\");
}

TEST_F(OmbrixDll, CreatedThroughTheComLibraryOnceRegistered) {
    Load("\\Windows\\Ombrix.dll");
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    CoInitialize(nullptr);
    // The last eight bytes run across the final two groups of the text form: 9997 and
    // 1E58C5582292.
    const CLSID helper = {0x93AFDD66, 0xD450, 0x42F5, {0x99, 0x97, 0x1E, 0x58, 0xC5, 0x58, 0x22, 0x92}};
    IObjectWithSite* object = nullptr;
    ASSERT_EQ(CoCreateInstance(helper, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    // A living object keeps the DLL in use. The answer turns to S_OK when its last reference is
    // gone.
    EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
    object->Release();
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
    // Lets COM drop its own load of the DLL while the library is still initialized. The fixture's
    // load lasts until TearDown.
    CoFreeUnusedLibraries();
    CoUninitialize();
}

}  // namespace
