#include <ce/windows.h>

#include <cwchar>

#include "diag/diag_log.h"
#include "player/player_control.h"

// Stops a running player: its main window is asked to close, and the first
// process whose program name contains "player.exe" is terminated as well.
void StopPlayer() {
    if (HWND window = FindWindowW(L"TCPMP_Win", L"TCPMP")) SendMessageW(window, WM_CLOSE, 0, 0);

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        LogSystemError("process snapshot failed");
        return;
    }
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID);
        if (wcsstr(entry.szExeFile, PlayerProgramName) == nullptr) {
            if (process) CloseHandle(process);
            continue;
        }
        // A process that cannot be opened is not terminated, but the walk ends all the same.
        if (process) {
            TerminateProcess(process, 0);
            CloseHandle(process);
        }
        LogTrace("Stopping process (%S)", entry.szExeFile);
        break;
    }
    CloseToolhelp32Snapshot(snapshot);
}
