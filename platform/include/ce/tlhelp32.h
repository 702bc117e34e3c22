// Toolhelp process snapshots of the device.
#pragma once
#include "windef.h"

#define TH32CS_SNAPHEAPLIST 0x00000001
#define TH32CS_SNAPPROCESS 0x00000002
#define TH32CS_SNAPTHREAD 0x00000004
#define TH32CS_SNAPMODULE 0x00000008
#define TH32CS_SNAPNOHEAPS 0x40000000

extern "C" {

typedef struct tagPROCESSENTRY32W {
    // The caller sets this to sizeof(PROCESSENTRY32W) before Process32FirstW. The size follows the
    // host's wchar_t width through szExeFile, so a number copied from the device can be wrong
    // here.
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
    DWORD th32MemoryBase;
    DWORD th32AccessKey;
} PROCESSENTRY32W, *PPROCESSENTRY32W, *LPPROCESSENTRY32W;

// A snapshot of the processes of this device (flags TH32CS_SNAPPROCESS,
// optionally TH32CS_SNAPNOHEAPS; th32ProcessID 0).
HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
// Continues a walk that Process32FirstW began, and returns FALSE once the entries run out.
BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
// As on the device, a snapshot is given back through this call and not through CloseHandle.
BOOL WINAPI CloseToolhelp32Snapshot(HANDLE hSnapshot);

}  // extern "C"

typedef PROCESSENTRY32W PROCESSENTRY32;
typedef LPPROCESSENTRY32W LPPROCESSENTRY32;
#define Process32First Process32FirstW
#define Process32Next Process32NextW
