// The device shell's execute request: open a file with the program that the
// registry associates with its kind, or run a program.
#pragma once
#include "windef.h"

#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

// hInstApp after a request: above 32 on success, one of these on failure.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// The request record. The device's record is 60 bytes long (its pointers
// are 32 bits wide); callers may set cbSize to that or to sizeof here.
typedef struct _SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;        // NULL or "": "open"
    LPCWSTR lpFile;        // device path of the file or program
    LPCWSTR lpParameters;  // for a program: its command line
    LPCWSTR lpDirectory;   // not used: the device has no current folder
    int nShow;
    HINSTANCE hInstApp;    // out
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;       // out, with SEE_MASK_NOCLOSEPROCESS
} SHELLEXECUTEINFO, *LPSHELLEXECUTEINFO;
typedef SHELLEXECUTEINFO SHELLEXECUTEINFOW;
typedef LPSHELLEXECUTEINFO LPSHELLEXECUTEINFOW;

extern "C" {

BOOL WINAPI ShellExecuteEx(LPSHELLEXECUTEINFO lpExecInfo);

}  // extern "C"

#define ShellExecuteExW ShellExecuteEx
