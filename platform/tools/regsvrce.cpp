// regsvrce: registers or unregisters an in-process COM server of the device
// by loading it and calling its DllRegisterServer or DllUnregisterServer.
#include <ce/windows.h>
#include <ce_internal/text.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kHelp =
    "usage: regsvrce [--device DIR] [/u] DEVICE-PATH\n"
    "\n"
    "Loads the DLL at DEVICE-PATH (\"\\Windows\\Ombrix.dll\", say) and calls its\n"
    "DllRegisterServer, or with /u its DllUnregisterServer, then says what happened.\n"
    "The device is DIR, else the folder named by OMBRIX_DEVICE.\n"
    "\n"
    "Exit codes: 0 done, 1 wrong usage, 2 the DLL cannot be loaded, 3 it has no\n"
    "such entry point, 4 the entry point reported a failure.\n";

typedef HRESULT(WINAPI* ServerProc)();

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "/u" || arg == "/U" || arg == "-u") {
            unregister = true;
        } else if (arg == "--device" && i + 1 < argc) {
            setenv("OMBRIX_DEVICE", argv[++i], 1);
        } else if (!path) {
            path = argv[i];
        } else {
            std::fputs(kHelp, stderr);
            return 1;
        }
    }
    if (!path) {
        std::fputs(kHelp, stderr);
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    HMODULE module = LoadLibraryW(ce::FromUtf8(path).c_str());
    if (!module) {
        std::fprintf(stderr, "regsvrce: cannot load %s (error %u)\n", path, GetLastError());
        return 2;
    }
    auto proc = reinterpret_cast<ServerProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, entry)));
    if (!proc) {
        std::fprintf(stderr, "regsvrce: %s has no %s\n", path, entry);
        FreeLibrary(module);
        return 3;
    }
    HRESULT hr = proc();
    FreeLibrary(module);
    if (FAILED(hr)) {
        std::fprintf(stderr, "regsvrce: %s in %s failed (0x%08X)\n", entry, path, static_cast<unsigned>(hr));
        return 4;
    }
    std::printf("regsvrce: %s in %s succeeded\n", entry, path);
    return 0;
}
