// The COM library proper: per-thread initialisation, class objects of
// in-process servers named by HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32,
// and unloading of the servers that allow it.
#include "registry_key.h"

#include <ce/objbase.h>
#include <ce_internal/process_wide.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using ce::com::RegKey;

typedef HRESULT(WINAPI* GetClassObjectProc)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(WINAPI* CanUnloadNowProc)();

// An export of a module as the function type it has.
template <typename Proc>
Proc ExportOf(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// How often this thread initialised COM, and in which mode.
struct ThreadState {
    int initCount = 0;
    DWORD mode = 0;
};
thread_local ThreadState threadState;

// The servers CoGetClassObject loaded, each holding one load of its module.
struct LoadedServers {
    std::mutex lock;
    std::vector<HMODULE> modules;
};

LoadedServers& Servers() { return ce::ProcessWide<LoadedServers>(); }

// The InprocServer32 path registered for a class; false when it has none.
bool ServerPath(REFCLSID clsid, std::wstring* path) {
    WCHAR id[CHARS_IN_GUID];
    StringFromGUID2(clsid, id, CHARS_IN_GUID);
    std::wstring subKey = std::wstring(L"CLSID\\") + id + L"\\InprocServer32";
    RegKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    WCHAR value[MAX_PATH + 1] = {};
    DWORD type = 0;
    DWORD size = sizeof(value) - sizeof(WCHAR);
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || value[0] == 0) {
        return false;
    }
    *path = value;
    return true;
}

// Loads a server module once for the list of loaded servers.
HMODULE LoadServer(const std::wstring& path) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return nullptr;
    LoadedServers& servers = Servers();
    std::lock_guard<std::mutex> guard(servers.lock);
    if (std::find(servers.modules.begin(), servers.modules.end(), module) != servers.modules.end()) {
        FreeLibrary(module);  // the list already holds a load of it
    } else {
        servers.modules.push_back(module);
    }
    return module;
}

}  // namespace

extern "C" {

HRESULT WINAPI CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

// S_OK on the thread's first call, S_FALSE on later ones in the same mode.
HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
    DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
    if (threadState.initCount > 0) {
        if (threadState.mode != mode) return RPC_E_CHANGED_MODE;
        ++threadState.initCount;
        return S_FALSE;
    }
    threadState.initCount = 1;
    threadState.mode = mode;
    return S_OK;
}

void WINAPI CoUninitialize(void) {
    if (threadState.initCount > 0) --threadState.initCount;
}

HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (threadState.initCount == 0) return CO_E_NOTINITIALIZED;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::wstring path;
    if (!ServerPath(rclsid, &path)) return REGDB_E_CLASSNOTREG;
    HMODULE module = LoadServer(path);
    if (!module) return CO_E_DLLNOTFOUND;
    auto getClassObject = ExportOf<GetClassObjectProc>(module, "DllGetClassObject");
    if (!getClassObject) return CO_E_ERRORINDLL;
    return getClassObject(rclsid, riid, ppv);
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

void WINAPI CoFreeUnusedLibraries(void) {
    LoadedServers& servers = Servers();
    std::lock_guard<std::mutex> guard(servers.lock);
    auto unused = [](HMODULE module) {
        auto canUnload = ExportOf<CanUnloadNowProc>(module, "DllCanUnloadNow");
        if (!canUnload || canUnload() != S_OK) return false;
        FreeLibrary(module);
        return true;
    };
    servers.modules.erase(std::remove_if(servers.modules.begin(), servers.modules.end(), unused), servers.modules.end());
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
    return std::malloc(cb ? cb : 1);
}

void WINAPI CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}

}  // extern "C"
