// Loading the browser's helper objects from its registry list.
#include "helper_objects.h"

#include <ce/objbase.h>
#include <ce/windows.h>
#include <ce_internal/text.h>
#include <ce_internal/threads.h>

#include <cstdio>
#include <string>

namespace {

// Turns the subkey names of one registry key into live in-process COM objects. Each name is parsed
// as a class identifier, created and given the browser as its site; an entry that fails either
// step is reported by Warn and skipped, so the rest still load. The vector that LoadHelperObjects
// returns owns one reference per helper, and ReleaseHelperObjects gives those references back.
constexpr const wchar_t* kHelperListKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

// The names of the helper list's subkeys, in the registry's order.
std::vector<std::wstring> HelperClassNames() {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHelperListKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        // Set afresh on each turn, because RegEnumKeyExW takes the buffer's capacity here and
        // overwrites it with the length of the name found. Left alone, a short name would shrink
        // the room for the next one.
        DWORD length = 256;
        LONG rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // The end of the list arrives as an error code too, so every failure ends the loop and the
        // names gathered so far are kept.
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

}  // namespace

bool HelperListReadable() {
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHelperListKey, 0, KEY_READ, &key);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    // A missing key counts as readable: the registry answered, and the answer is that no helper is
    // listed.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

namespace {

void Warn(const std::wstring& name, const char* what, HRESULT hr) {
    std::fprintf(stderr, "iexplore: helper %s %s (0x%08X)\n", ce::ToUtf8(name).c_str(), what,
                 static_cast<unsigned>(hr));
}

}  // namespace

std::vector<IObjectWithSite*> LoadHelperObjects(IUnknown* browser) {
    std::vector<IObjectWithSite*> helpers;
    for (const std::wstring& name : HelperClassNames()) {
        CLSID clsid;
        HRESULT hr = CLSIDFromString(name.c_str(), &clsid);
        if (FAILED(hr)) {
            Warn(name, "is no class identifier", hr);
            continue;
        }
        IObjectWithSite* helper = nullptr;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                              reinterpret_cast<void**>(&helper));
        if (FAILED(hr)) {
            Warn(name, "could not be created", hr);
            continue;
        }
        helper->SetSite(browser);
        helpers.push_back(helper);
    }
    return helpers;
}

void ReleaseHelperObjects(std::vector<IObjectWithSite*>& helpers) {
    for (IObjectWithSite* helper : helpers) {
        // The site is taken away before the reference, so that a helper holding the browser lets
        // go of it and the two do not keep each other alive.
        helper->SetSite(nullptr);
        helper->Release();
    }
    // Emptied because the pointers are no longer owned; a second call with the same vector then
    // releases nothing twice.
    helpers.clear();
    // A thread a helper started may still run in its module, whatever the
    // module says of itself: no library is freed under it.
    if (ce::LiveThreadCount() == 0) CoFreeUnusedLibraries();
}
