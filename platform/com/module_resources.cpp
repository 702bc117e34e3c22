// Module resources on this host: a module exports its table of resources
// (resourceapi.h); a resource handle is the address of its table row.
#include <ce/windows.h>

#include <cwctype>

namespace {

// The module's resource table, or NULL when it carries none.
const CE_RESOURCE* ResourceTable(HMODULE module) {
    if (!module) module = GetModuleHandleW(nullptr);
    if (!module) return nullptr;
    return reinterpret_cast<const CE_RESOURCE*>(GetProcAddress(module, CE_RESOURCE_TABLE_SYMBOL));
}

// Type or name equality: numbers by value, texts without regard to case.
bool SameId(LPCWSTR a, LPCWSTR b) {
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b)) return a == b;
    for (; *a && *b; ++a, ++b) {
        if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b))) return false;
    }
    return *a == *b;
}

// The row of that type, name and language (any language when `anyLanguage`);
// NULL with the device's last error otherwise.
HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, bool anyLanguage) {
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const CE_RESOURCE* table = ResourceTable(module);
    if (!table) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    bool typeSeen = false;
    bool nameSeen = false;
    for (const CE_RESOURCE* row = table; row->type; ++row) {
        if (!SameId(row->type, type)) continue;
        typeSeen = true;
        if (!SameId(row->name, name)) continue;
        nameSeen = true;
        if (anyLanguage || row->language == language) {
            return reinterpret_cast<HRSRC>(const_cast<CE_RESOURCE*>(row));
        }
    }
    SetLastError(!typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                 : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                             : ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
}

}  // namespace

extern "C" {

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    return Find(hModule, lpType, lpName, 0, true);
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
    return Find(hModule, lpType, lpName, wLanguage, false);
}

// The resource's data, which stays valid while its module is loaded.
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<void*>(reinterpret_cast<const CE_RESOURCE*>(hResInfo)->data);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const CE_RESOURCE*>(hResInfo)->size;
}

}  // extern "C"
