// Modules: device DLLs are host shared objects loaded with dlopen. As the
// device's loader does, the first load calls the module's exported DllMain
// with DLL_PROCESS_ATTACH and the last FreeLibrary with DLL_PROCESS_DETACH.
// An HMODULE is the dlopen handle, so GetProcAddress is dlsym on it.
#include <ce/winbase.h>
#include <ce_internal/device.h>
#include <ce_internal/install_layout.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>
#include <ce_internal/text.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

typedef BOOL(WINAPI* DllMainProc)(HINSTANCE, DWORD, LPVOID);

struct Module {
    std::string hostPath;
    int loads = 0;
};

struct ModuleTable {
    // Loading and unloading are serialised, DllMain calls included, as on the device.
    std::recursive_mutex lock;
    std::map<void*, Module> modules;
};

ModuleTable& Modules() { return ce::ProcessWide<ModuleTable>(); }

// The host path a LoadLibraryW argument names ("" when it leaves the device).
std::string ModuleHostPath(LPCWSTR name) {
    if (name[0] == L'/') return ce::ToUtf8(name);
    if (!std::wcschr(name, L'\\')) return ce::HostPath(std::wstring(L"\\Windows\\") + name);
    return ce::HostPath(name);
}

void* ProgramHandle() {
    static void* program = dlopen(nullptr, RTLD_NOW);
    return program;
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    DWORD error = 0;
    if (CeSeamShouldFail("LoadLibraryW", &error)) {
        SetLastError(error);
        return nullptr;
    }
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = ModuleHostPath(lpLibFileName);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }

    ModuleTable& table = Modules();
    std::lock_guard guard(table.lock);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    Module& module = table.modules[handle];
    if (module.loads++ > 0) return static_cast<HMODULE>(handle);

    module.hostPath = path;
    if (auto dllMain = reinterpret_cast<DllMainProc>(dlsym(handle, "DllMain"))) {
        if (!dllMain(static_cast<HINSTANCE>(handle), DLL_PROCESS_ATTACH, nullptr)) {
            table.modules.erase(handle);
            dlclose(handle);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return static_cast<HMODULE>(handle);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    ModuleTable& table = Modules();
    std::lock_guard guard(table.lock);
    auto it = table.modules.find(hLibModule);
    if (it == table.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--it->second.loads == 0) {
        if (auto dllMain = reinterpret_cast<DllMainProc>(dlsym(hLibModule, "DllMain")))
            dllMain(hLibModule, DLL_PROCESS_DETACH, nullptr);
        table.modules.erase(it);
    }
    dlclose(hLibModule);
    return TRUE;
}

// This loader calls DllMain only at process attach and detach, so a module
// never gets thread notifications and there is nothing to turn off; the call
// still answers for its module as the device's does.
BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
    DWORD error = 0;
    if (CeSeamShouldFail("DisableThreadLibraryCalls", &error)) {
        SetLastError(error);
        return FALSE;
    }
    ModuleTable& table = Modules();
    std::lock_guard guard(table.lock);
    if (!table.modules.count(hLibModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!lpProcName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* handle = hModule ? static_cast<void*>(hModule) : ProgramHandle();
    {
        ModuleTable& table = Modules();
        std::lock_guard guard(table.lock);
        if (handle != ProgramHandle() && !table.modules.count(handle)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    void* symbol = dlsym(handle, lpProcName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// Only the program itself (NULL) is asked for by name-less callers; a named
// module is found among those LoadLibraryW loaded, by file name.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (!lpModuleName) return static_cast<HMODULE>(ProgramHandle());
    const std::string wanted = ce::ToUtf8(lpModuleName);
    ModuleTable& table = Modules();
    std::lock_guard guard(table.lock);
    for (auto& [handle, module] : table.modules) {
        const std::string base = module.hostPath.substr(module.hostPath.rfind('/') + 1);
        if (strcasecmp(base.c_str(), wanted.c_str()) == 0 || module.hostPath == wanted)
            return static_cast<HMODULE>(handle);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// The device path of a module inside the device, else its host path. A
// short buffer gets the cut, terminated name, nSize and ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::string host;
    if (!hModule || hModule == ProgramHandle()) {
        host = ce::ProgramPath();
    } else {
        ModuleTable& table = Modules();
        std::lock_guard guard(table.lock);
        auto it = table.modules.find(hModule);
        if (it == table.modules.end()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        host = it->second.hostPath;
    }
    std::wstring name = ce::DevicePath(host);
    if (name.empty()) name = ce::FromUtf8(host);
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() >= nSize) {
        std::wmemcpy(lpFilename, name.c_str(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::wmemcpy(lpFilename, name.c_str(), name.size() + 1);
    return static_cast<DWORD>(name.size());
}

}  // extern "C"
