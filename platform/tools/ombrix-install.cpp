// ombrix-install: installs Ombrix onto a device the way the handheld's
// installer would. Safe to run again.
//
// The files come from the tree this program belongs to, found relative to
// this program: an install prefix (<prefix>/bin/ombrix-install beside
// player.exe, the rest in <prefix>/lib/ombrix) or a build tree
// (<build>/platform/tools/ombrix-install, each file where the build put it).
// The platform's libraries are linked into the device's \Windows, where the
// programs copied onto the device find them.
#include <ce/windows.h>
#include <ce_internal/device.h>
#include <ce_internal/install_layout.h>
#include <ce_internal/registry_repair.h>
#include <ce_internal/text.h>

#include "command_line.h"
#include "device_option.h"
#include "error_words.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelp =
    "usage: ombrix-install [--device DIR] [--offline]\n"
    "       ombrix-install --help | --version\n"
    "\n"
    "Installs Ombrix onto a device (DIR, else the folder named by OMBRIX_DEVICE):\n"
    "  player.exe and clipdemux.plg into \\Program Files\\TCPMP, with\n"
    "    HKLM\\Software\\TCPMP \"Location\" = \\Program Files\\TCPMP;\n"
    "  Ombrix.dll and the control programs diagtoggle.exe, popuptoggle.exe,\n"
    "    helperon.exe and helperoff.exe into \\Windows;\n"
    "  the DLL registered through its DllRegisterServer (which also puts it on the\n"
    "    browser's helper list);\n"
    "  the playlist association: HKCR\\.m3u -> m3ufile, whose Shell\\Open\\Command is\n"
    "    \"\\Program Files\\TCPMP\\player.exe\" %1.\n"
    "The platform's libraries are linked into \\Windows, where the programs on\n"
    "the device find them.\n"
    "The files come from where this program is: installed (PREFIX/bin), player.exe\n"
    "from PREFIX/bin and the rest from PREFIX/lib/ombrix; in a build tree\n"
    "(BUILD/platform/tools), from BUILD/platform/player, BUILD/helper, BUILD/tools\n"
    "and BUILD/platform/lib. player.exe and Ombrix.dll must be there; the others\n"
    "are installed when they exist. Running it again brings the device up to date and\n"
    "registers the DLL again, which also puts it back on the helper list.\n"
    "The device folder is made when it does not exist yet. A registry database\n"
    "that is damaged (garbage, cut short) is moved aside as\n"
    "<device>/.ce/registry.db.broken-DATE and a fresh one is made.\n"
    "\n"
    "  --offline   also makes the device offline: HKLM\\Comm\\ConnMgr \"Offline\" = 1\n"
    "              (REG_DWORD). An offline device reaches only loopback addresses\n"
    "              and the hosts its host table \\Windows\\hosts names; any other\n"
    "              host is refused before its name is looked up.\n";

constexpr const wchar_t* kPlayerFolder = L"\\Program Files\\TCPMP";
constexpr const wchar_t* kPlaylistClass = L"m3ufile";

struct Item {
    const char* buildPath;     // relative to the build tree
    bool beside;               // installed beside this program, else in the library folder
    const wchar_t* folder;     // device folder
    const wchar_t* name;       // file name, on the device and once installed
    bool required;
};

const Item kItems[] = {
    {"platform/player/player.exe", true, kPlayerFolder, L"player.exe", true},
    {"platform/player/clipdemux.plg", false, kPlayerFolder, L"clipdemux.plg", false},
    {"helper/Ombrix.dll", false, L"\\Windows", L"Ombrix.dll", true},
    {"tools/diagtoggle.exe", false, L"\\Windows", L"diagtoggle.exe", false},
    {"tools/popuptoggle.exe", false, L"\\Windows", L"popuptoggle.exe", false},
    {"tools/helperon.exe", false, L"\\Windows", L"helperon.exe", false},
    {"tools/helperoff.exe", false, L"\\Windows", L"helperoff.exe", false},
};

// Where an item comes from: the installed tree when this program is
// installed (its library folder is apart from its own), else the build tree
// (<build>/platform/tools/ombrix-install).
fs::path SourceOf(const Item& item) {
    const fs::path own = ce::ProgramFolder();
    const fs::path library = ce::CompanionFolder();
    if (library != own) return (item.beside ? own : library) / ce::ToUtf8(item.name);
    return own.parent_path().parent_path() / item.buildPath;
}

// Copies a file onto the device through a temporary name, so that a
// program or DLL in use is replaced rather than overwritten in place.
bool InstallFile(const fs::path& from, const std::wstring& devicePath) {
    fs::path to = ce::HostPath(devicePath);
    fs::path temp = to;
    temp += ".installing";
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
        std::fprintf(stderr, "ombrix-install: cannot copy %s: %s\n", from.c_str(), ec.message().c_str());
        return false;
    }
    fs::permissions(temp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, ec);
    fs::rename(temp, to, ec);
    if (ec) {
        std::fprintf(stderr, "ombrix-install: cannot place %s: %s\n", to.c_str(), ec.message().c_str());
        fs::remove(temp, ec);
        return false;
    }
    std::printf("installed %s\n", ce::ToUtf8(devicePath).c_str());
    return true;
}

// Links every shared library of the platform's library folder into the
// device's \Windows (replacing what was there), so that the programs
// copied onto the device load the platform this installer belongs to.
bool LinkPlatformLibraries() {
    const fs::path library = ce::PlatformLibraryFolder();
    const fs::path windows = ce::HostPath(L"\\Windows");
    std::error_code ec;
    fs::directory_iterator entries(library, ec);
    if (ec) {
        std::fprintf(stderr, "ombrix-install: cannot read %s: %s\n", library.c_str(), ec.message().c_str());
        return false;
    }
    fs::create_directories(windows, ec);
    bool ok = true;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lib", 0) != 0 || entry.path().extension() != ".so") continue;
        const fs::path link = windows / name;
        fs::path temp = link;
        temp += ".installing";
        std::error_code linked;
        fs::remove(temp, linked);
        fs::create_symlink(entry.path(), temp, linked);
        if (!linked) fs::rename(temp, link, linked);
        if (linked) {
            std::fprintf(stderr, "ombrix-install: cannot link %s into \\Windows: %s\n", name.c_str(),
                         linked.message().c_str());
            fs::remove(temp, ec);
            ok = false;
        }
    }
    return ok;
}

// Sets a value, creating its key; false (with a message) on failure.
bool SetValue(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegFlushKey(key);
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "ombrix-install: cannot write %s: error %d, %s\n", ce::ToUtf8(subKey).c_str(),
                     static_cast<int>(rc), ombrix::cli::ErrorWords(static_cast<DWORD>(rc)).c_str());
        return false;
    }
    return true;
}

// Moves a damaged registry database aside, saying so, so that the
// registry starts afresh; false when it is damaged and cannot be moved.
bool RepairRegistry() {
    const ce::registry::RegistryRepair repair = ce::registry::RepairRegistry();
    if (repair.problem.empty()) return true;
    if (!repair.failure.empty()) {
        std::fprintf(stderr, "ombrix-install: the registry database is damaged (%s) and cannot be moved aside: %s\n",
                     repair.problem.c_str(), repair.failure.c_str());
        return false;
    }
    std::printf("ombrix-install: the registry database was damaged (%s); moved aside to %s, a fresh one is made\n",
                repair.problem.c_str(), repair.movedTo.c_str());
    return true;
}

bool SetString(HKEY root, const wchar_t* subKey, const wchar_t* name, const std::wstring& text) {
    return SetValue(root, subKey, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

bool SetDword(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD value) {
    return SetValue(root, subKey, name, REG_DWORD, &value, sizeof value);
}

// Registers the installed DLL through its own DllRegisterServer.
bool RegisterDll(const std::wstring& devicePath) {
    typedef HRESULT(WINAPI * ServerProc)();
    HMODULE module = LoadLibraryW(devicePath.c_str());
    if (!module) {
        DWORD error = GetLastError();
        std::fprintf(stderr, "ombrix-install: cannot load %s: error %u, %s\n", ce::ToUtf8(devicePath).c_str(), error,
                     ombrix::cli::ErrorWords(error).c_str());
        return false;
    }
    auto proc = reinterpret_cast<ServerProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
    HRESULT hr = proc ? proc() : E_FAIL;
    FreeLibrary(module);
    if (FAILED(hr)) {
        std::fprintf(stderr, "ombrix-install: registering %s failed: error 0x%08X, %s\n",
                     ce::ToUtf8(devicePath).c_str(), static_cast<unsigned>(hr),
                     ombrix::cli::ErrorWords(static_cast<DWORD>(hr)).c_str());
        return false;
    }
    std::printf("registered %s\n", ce::ToUtf8(devicePath).c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr ombrix::cli::Option kOptions[] = {{"device", "DIR"}, {"offline", ""}};
    const ombrix::cli::Program program{"ombrix-install", kHelp, kOptions};
    ombrix::cli::Arguments args;
    if (int done = ombrix::cli::ParseCommandLine(program, argc, argv, &args); done >= 0) return done;
    if (!args.operands.empty()) return ombrix::cli::UsageError(program.name, "unexpected argument " + args.operands[0]);
    ombrix::cli::UseDevice(program.name, args.Value("device"), true);
    {
        // The installer makes the device when it is new.
        std::string root = ce::DeviceFolder();
        std::error_code ec;
        fs::create_directories(root, ec);
        if (ec) {
            std::fprintf(stderr, "ombrix-install: cannot make the device %s: %s\n", root.c_str(), ec.message().c_str());
            return 1;
        }
    }
    bool ok = LinkPlatformLibraries();
    for (const Item& item : kItems) {
        fs::path from = SourceOf(item);
        std::error_code ec;
        if (!fs::exists(from, ec)) {
            if (item.required) {
                std::fprintf(stderr, "ombrix-install: %s is missing\n", from.c_str());
                ok = false;
            }
            continue;
        }
        ok = InstallFile(from, std::wstring(item.folder) + L"\\" + item.name) && ok;
    }
    if (!ok) return 1;

    std::wstring player = std::wstring(kPlayerFolder) + L"\\player.exe";
    ok = RepairRegistry() && SetString(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", L"Location", kPlayerFolder) &&
         SetString(HKEY_CLASSES_ROOT, L".m3u", nullptr, kPlaylistClass) &&
         SetString(HKEY_CLASSES_ROOT, (std::wstring(kPlaylistClass) + L"\\Shell\\Open\\Command").c_str(), nullptr,
                   L"\"" + player + L"\" %1") &&
         RegisterDll(L"\\Windows\\Ombrix.dll");
    if (ok && args.Has("offline")) {
        ok = SetDword(HKEY_LOCAL_MACHINE, L"Comm\\ConnMgr", L"Offline", 1);
        if (ok) std::printf("the device is offline: it reaches only the hosts of \\Windows\\hosts\n");
    }
    if (!ok) return 1;
    std::printf("ombrix-install: done (device %s)\n", ce::DeviceRoot().c_str());
    return 0;
}
