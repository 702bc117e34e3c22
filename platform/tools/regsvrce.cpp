// regsvrce: registers or unregisters an in-process COM server of the device
// by loading it and calling its DllRegisterServer or DllUnregisterServer.
#include <ce/windows.h>
#include <ce_internal/text.h>

#include "command_line.h"
#include "device_option.h"
#include "error_words.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Printed for /? by main itself and also handed to the command line parser. The exit codes listed
// here must stay in step with the return statements in main.
constexpr const char* kHelp =
    "usage: regsvrce [--device DIR] [--unregister | -u | /u] DEVICE-PATH\n"
    "       regsvrce --help | --version\n"
    "\n"
    "Loads the DLL at DEVICE-PATH (\"\\Windows\\Ombrix.dll\", say) and calls its\n"
    "DllRegisterServer, or with /u its DllUnregisterServer, then says what happened.\n"
    "The device is DIR, else the folder named by OMBRIX_DEVICE; it must exist.\n"
    "\n"
    "Exit codes: 0 done, 1 no such device, 2 wrong usage, 3 the DLL cannot be\n"
    "loaded, 4 it has no such entry point, 5 the entry point reported a failure.\n";

// Both entry points take no arguments and return an HRESULT, so one pointer type serves either.
typedef HRESULT(WINAPI* ServerProc)();

}  // namespace

int main(int argc, char** argv) {
    static constexpr ombrix::cli::Option kOptions[] = {{"device", "DIR"}, {"unregister", "", 'u'}};
    const ombrix::cli::Program program{"regsvrce", kHelp, kOptions};
    ombrix::cli::Arguments args;
    // A result of zero or more is the exit code to end with; a negative one means carry on.
    if (int done = ombrix::cli::ParseCommandLine(program, argc, argv, &args); done >= 0) return done;
    bool unregister = args.Has("unregister");
    std::vector<std::string> paths;
    // Slash switches arrive among the operands, so they are sorted out here, in order: "/x /?"
    // stops at /x with a usage error, while "/? /x" prints the help.
    for (const std::string& word : args.operands) {
        if (word == "/?") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (word == "/u" || word == "/U") unregister = true;
        else if (word.size() == 2 && word[0] == '/') return ombrix::cli::UsageError(program.name, "unknown switch " + word);
        else paths.push_back(word);
    }
    if (paths.empty()) return ombrix::cli::UsageError(program.name, "missing DEVICE-PATH");
    if (paths.size() > 1) return ombrix::cli::UsageError(program.name, "one DEVICE-PATH only, not also " + paths[1]);
    if (!ombrix::cli::UseDevice(program.name, args.Value("device"), false)) return 1;
    const char* path = paths[0].c_str();
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    HMODULE module = LoadLibraryW(ce::FromUtf8(path).c_str());
    if (!module) {
        // Read the error before anything else runs, since later calls may overwrite it.
        DWORD error = GetLastError();
        std::fprintf(stderr, "regsvrce: cannot load %s: error %u, %s\n", path, error, ombrix::cli::ErrorWords(error).c_str());
        return 3;
    }
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    auto proc = reinterpret_cast<ServerProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, entry)));
    if (!proc) {
        std::fprintf(stderr, "regsvrce: %s has no %s\n", path, entry);
        FreeLibrary(module);
        return 4;
    }
    HRESULT hr = proc();
    // The HRESULT is a plain value, so it outlives the DLL, and unloading here covers both
    // outcomes.
    FreeLibrary(module);
    // FAILED looks at the sign bit: S_FALSE (1) counts as success, 0x80004005 as failure.
    if (FAILED(hr)) {
        std::fprintf(stderr, "regsvrce: %s in %s failed: error 0x%08X, %s\n", entry, path, static_cast<unsigned>(hr),
                     ombrix::cli::ErrorWords(static_cast<DWORD>(hr)).c_str());
        return 5;
    }
    std::printf("regsvrce: %s in %s succeeded\n", entry, path);
    return 0;
}
