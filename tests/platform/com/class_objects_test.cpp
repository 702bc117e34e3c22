// Class objects from registered in-process servers, and their unloading.
#include "com_test_util.h"
#include "test_server.h"

#include <ce/objbase.h>
#include <temp_device.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The class id is that of kTestServerClass written as text; the two must stay equal or the server
// is not found.
const std::wstring kServerKey = L"CLSID\\{6B3C1D2E-0F4A-4B5C-8D6E-7F8091A2B3C4}\\InprocServer32";

// Writes the path as the key's default value, with a size in bytes that includes the terminator. A
// second call opens the same key and replaces the path. A failing ASSERT leaves this helper but
// does not stop the calling test.
void RegisterServer(const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kServerKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class ClassObjects : public testing::Test {
protected:
    // S_OK, and not S_FALSE, shows that the thread had no COM initialization left over from an
    // earlier test.
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
    void TearDown() override {
        // Servers that are no longer used are unloaded while COM is still initialized.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so the device
    // outlives the COM session.
    ombrix::test::TempDevice device_;
};

// Stays outside the ClassObjects fixture because its first call needs a thread without COM.
TEST(ComInit, CountsPerThreadAndKeepsItsMode) {
    CLSID none = kTestServerClass;
    // A non-null start value lets the check below prove that the failing call cleared the pointer.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoGetClassObject(none, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out), CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // Two calls balance the S_OK and the S_FALSE above; the refused mode change was not counted.
    CoUninitialize();
    CoUninitialize();
}

TEST_F(ClassObjects, ReportsClassesThatCannotBeHad) {
    // The steps build on one another: no registration, then a registered path without a file, then
    // an installed server. Reordering them would change which error comes first.
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kTestServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    RegisterServer(L"\\Windows\\nothere.dll");
    EXPECT_EQ(CoCreateInstance(kTestServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              CO_E_DLLNOTFOUND);
    device_.install(TEST_SERVER, "\\Windows\\comtestserver.dll");
    RegisterServer(L"\\Windows\\comtestserver.dll");
    // The class is registered under InprocServer32, which does not serve a request for a local
    // server.
    EXPECT_EQ(CoCreateInstance(kTestServerClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    // Now the server is found, and the refusal comes from its object, which answers to
    // IID_IUnknown alone.
    EXPECT_EQ(CoCreateInstance(kTestServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ClassObjects, CreatesFromTheRegisteredServerAndUnloadsItOnlyWhenUnused) {
    std::string detachFile = device_.root() + "/detached";
    // The server's DllMain reads this variable at the moment of detaching, so it has to be set
    // before any unloading.
    setenv(kDetachFileVariable, detachFile.c_str(), 1);
    device_.install(TEST_SERVER, "\\Windows\\comtestserver.dll");
    RegisterServer(L"\\Windows\\comtestserver.dll");

    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(CoCreateInstance(kTestServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&first)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kTestServerClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_NE(first, second);

    // Live objects hold the server's lock count. It drops from 2 to 1 here, so DllCanUnloadNow
    // still returns S_FALSE.
    first->Release();
    CoFreeUnusedLibraries();  // `second` still holds the server
    EXPECT_FALSE(std::filesystem::exists(detachFile));

    // The count reaches 0, the next sweep may unload the server, and its detach code creates the
    // file.
    second->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(std::filesystem::exists(detachFile));
}

}  // namespace
