// Reason texts for the WinInet errors that an asynchronous request may end with.
#pragma once
#include <cstddef>
#include <ce/windef.h>

struct WinInetErrorRow {
    DWORD error;
    const wchar_t* reason;
};

constexpr size_t WinInetErrorRowCount = 41;
extern const WinInetErrorRow WinInetErrorTable[WinInetErrorRowCount];
