// Module resources: data a module carries, found by type, name and language.
//
// On this host a module carries its resources in a table it exports under
// the name CE_RESOURCE_TABLE_SYMBOL (the device keeps them in the module's
// resource section instead). A module defines its table with
//     CE_RESOURCE_TABLE = { {L"TYPELIB", MAKEINTRESOURCEW(1), 1033, data, size}, ..., {} };
// the last row all zero. Types and names are numbers (MAKEINTRESOURCEW) or
// texts, which compare without regard to letter case.
#pragma once
#include "windef.h"

#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define RT_RCDATA MAKEINTRESOURCEW(10)

// One resource of a module's table.
typedef struct CE_RESOURCE {
    LPCWSTR type;
    LPCWSTR name;
    WORD language;
    const void* data;
    DWORD size;
} CE_RESOURCE;

#define CE_RESOURCE_TABLE_SYMBOL "CeResourceTable"
#define CE_RESOURCE_TABLE extern "C" CE_EXPORT const CE_RESOURCE CeResourceTable[]

extern "C" {

// The resource of that name and type (any language); NULL with
// ERROR_RESOURCE_DATA_NOT_FOUND, _TYPE_NOT_FOUND or _NAME_NOT_FOUND.
HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
// The same for one language; ERROR_RESOURCE_LANG_NOT_FOUND when only others exist.
HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID WINAPI LockResource(HGLOBAL hResData);
DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);

}  // extern "C"
#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
