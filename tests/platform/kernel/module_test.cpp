// Loading modules: DllMain calls as the device's loader makes them.
#include <ce/windows.h>
#include <ce_internal/text.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "temp_device.h"

using ombrix::test::TempDevice;

TEST(Modules, DllMainSeesAttachOnceAndDetachOnLastFree) {
    TempDevice device;
    device.install(KERNEL_TEST_MODULE, "\\Windows\\TestModule.dll");
    const std::string log = device.root() + "/dllmain.log";
    // The module reads this variable each time DllMain runs, so it must be set before the first
    // load. The log lies in the device's root, where readFile finds it under its device path.
    setenv("KERNEL_TEST_DLLMAIN_LOG", log.c_str(), 1);

    // The lower-case path must find the file, while the log shows the name with the case it was
    // installed under.
    HMODULE first = LoadLibraryW(L"\\windows\\testmodule.dll");
    ASSERT_NE(first, nullptr);
    HMODULE second = LoadLibraryW(L"TestModule.dll");  // a bare name is looked up in \Windows
    EXPECT_EQ(second, first);
    EXPECT_EQ(device.readFile("\\dllmain.log"), "attach \\Windows\\TestModule.dll\n");

    auto answer = reinterpret_cast<int(WINAPI*)()>(GetProcAddress(first, "Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetProcAddress(first, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    WCHAR name[8];
    std::fill(std::begin(name), std::end(name), L'#');
    SetLastError(0xdeadbeef);
    // With room for 5, four characters and the terminator are written. The result is then the size
    // itself, not the length 4, and the error tells that the name was cut.
    EXPECT_EQ(GetModuleFileNameW(first, name, 5), 5u);
    EXPECT_STREQ(name, L"\\Win");
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(name[5], L'#');

    // Both loads gave the same handle and each counts once. The first free only lowers the count,
    // so the log stays as it was; the second unloads the module and adds the detach line.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(device.readFile("\\dllmain.log"), "attach \\Windows\\TestModule.dll\n");
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(device.readFile("\\dllmain.log"), "attach \\Windows\\TestModule.dll\ndetach \\Windows\\TestModule.dll\n");
    SetLastError(0xdeadbeef);
    // Once the module is unloaded, its handle is no longer valid.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Modules, FailuresReportTheDeviceErrors) {
    TempDevice device;
    device.install(KERNEL_TEST_MODULE, "\\Windows\\TestModule.dll");
    device.writeFile("\\Windows\\text.dll", "not a module");
    // A missing file and a file that is no module give different errors. The third path tries to
    // climb above the device's root to a host library and must look like a missing file.
    struct Case {
        const wchar_t* name;
        DWORD error;
    } cases[] = {{L"\\Windows\\missing.dll", ERROR_MOD_NOT_FOUND},
                 {L"\\Windows\\text.dll", ERROR_BAD_EXE_FORMAT},
                 {L"\\..\\lib\\libc.so.6", ERROR_MOD_NOT_FOUND}};
    for (const Case& c : cases) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr) << ce::ToUtf8(c.name);
        EXPECT_EQ(GetLastError(), c.error) << ce::ToUtf8(c.name);
    }

    // The variable makes the module's DllMain return FALSE, which has to fail the load. It is
    // removed afterwards because the environment outlasts this test and would make later loads
    // fail too.
    setenv("KERNEL_TEST_DLLMAIN_FAIL", "1", 1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadLibraryW(L"\\Windows\\TestModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    unsetenv("KERNEL_TEST_DLLMAIN_FAIL");

    // No call passes first and one fails, so the very next load fails although the module could be
    // loaded by now.
    CeSeamFail("LoadLibraryW", ERROR_NOT_ENOUGH_MEMORY, 0, 1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadLibraryW(L"\\Windows\\TestModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(Modules, ProgramNameIsItsHostPathOutsideTheDevice) {
    TempDevice device;
    WCHAR name[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, name, MAX_PATH);
    ASSERT_GT(n, 0u);
    // The test program is not a file of the device, so its name keeps the host's slashes. The
    // check relies on the program being called kernel_test.
    EXPECT_TRUE(std::wstring(name, n).ends_with(L"/kernel_test"));
    EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(nullptr));
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}
