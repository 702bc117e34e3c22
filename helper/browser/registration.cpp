// DllRegisterServer and DllUnregisterServer: the class, its program
// identifiers, the browser's helper-list entry and the type library.
#include "browser/com_server.h"
#include "browser/registry_script.h"

#include <ce/windows.h>

#include <string>

namespace {

// Capacity of the module path, terminator included.
constexpr DWORD kPathChars = MAX_PATH;

// The DLL's full path; false when it cannot be had whole.
bool ModulePath(std::wstring* path) {
    WCHAR buffer[kPathChars];
    DWORD length = GetModuleFileNameW(moduleInstance, buffer, kPathChars);
    if (length == 0 || length >= kPathChars) return false;
    path->assign(buffer, length);
    return true;
}

// The registration script resource as wide text; false when it is missing.
bool RegistrationScript(std::wstring* script) {
    HRSRC res = FindResourceW(moduleInstance, MAKEINTRESOURCEW(101), L"REGISTRY");
    if (!res) return false;
    auto* data = static_cast<const char*>(LockResource(LoadResource(moduleInstance, res)));
    int bytes = static_cast<int>(SizeofResource(moduleInstance, res));
    if (!data || bytes <= 0) return false;
    int chars = MultiByteToWideChar(CP_UTF8, 0, data, bytes, nullptr, 0);
    if (chars <= 0) return false;
    script->resize(static_cast<size_t>(chars));
    return MultiByteToWideChar(CP_UTF8, 0, data, bytes, script->data(), chars) == chars;
}

// The last failure of the system as an HRESULT (E_FAIL when it names none).
HRESULT LastFailure() {
    DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

extern "C" {

// Writes the registry entries of the script, then registers the type library
// with the DLL's folder as help folder.
CE_EXPORT HRESULT WINAPI DllRegisterServer(void) {
    std::wstring path;
    if (!ModulePath(&path)) return LastFailure();
    std::wstring script;
    if (!RegistrationScript(&script)) return LastFailure();
    HRESULT hr = RunRegistryScript(script, path);
    if (FAILED(hr)) return hr;

    ITypeLib* typeLib = nullptr;
    hr = LoadTypeLib(path.c_str(), &typeLib);
    if (FAILED(hr)) return hr;
    std::wstring helpDir = path.substr(0, path.find_last_of(L"\\/:") + 1);
    hr = RegisterTypeLib(typeLib, path.c_str(), helpDir.c_str());
    typeLib->Release();
    return hr;
}

// Leaves every entry in place: the helper is switched off by removing its
// helper-list entry alone.
CE_EXPORT HRESULT WINAPI DllUnregisterServer(void) {
    return S_OK;
}

}  // extern "C"
