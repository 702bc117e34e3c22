// The log line and box for a WinInet request that ended with an error.
#pragma once
#include <ce/windef.h>

// Logs the error with its reason text, the server and the path, and shows
// it in a box; 12002 shows the time-out box instead.
void ReportWinInetError(DWORD error, const wchar_t* server, const wchar_t* path);
