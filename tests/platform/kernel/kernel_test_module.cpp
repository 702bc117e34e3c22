// A module for the kernel's loader tests: its DllMain writes what it was
// told, and the module's own file name, to the file KERNEL_TEST_DLLMAIN_LOG names.
#include <ce/winbase.h>
#include <ce_internal/text.h>

#include <cstdlib>
#include <fstream>

extern "C" CE_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    const bool fail = std::getenv("KERNEL_TEST_DLLMAIN_FAIL") != nullptr;
    const char* log = std::getenv("KERNEL_TEST_DLLMAIN_LOG");
    if (!log) return !fail;
    WCHAR name[MAX_PATH] = {};
    GetModuleFileNameW(instance, name, MAX_PATH);
    std::ofstream(log, std::ios::app) << (reason == DLL_PROCESS_ATTACH ? "attach " : reason == DLL_PROCESS_DETACH ? "detach " : "other ")
                                      << ce::ToUtf8(name) << "\n";
    return !fail;
}

extern "C" CE_EXPORT int WINAPI Answer() { return 42; }
