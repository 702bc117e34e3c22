#include <ce/windows.h>

#include <cwchar>
#include <string>

#include "diag/diag_log.h"
#include "player/player_control.h"
#include "player/player_turn.h"

// Starts the player on the playlist, in place of any player still running;
// without an installed player the shell opens the playlist with whatever
// the device associates with ".m3u".
void StartPlayer(LPCWSTR playlistPath) {
    // Stopping the earlier player and starting this one is one step, and
    // only the latest tap's load takes it.
    PlayerTurn turn;
    if (turn.Overtaken()) {
        LogTrace("Player not started: a later tap overtook this load");
        return;
    }
    StopPlayer();
    LPCWSTR folder = FindPlayerFolder();
    if (wcscmp(folder, L"\\My Documents") == 0) {
        SHELLEXECUTEINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = nullptr;
        info.lpFile = playlistPath;
        info.lpParameters = L"";
        info.lpDirectory = nullptr;
        info.nShow = SW_SHOW;
        // Whether anything opened the playlist is the association's business.
        if (ShellExecuteEx(&info) && info.hProcess) CloseHandle(info.hProcess);
        return;
    }

    // The folder was taken because this very path fits.
    WCHAR program[MAX_PATH];
    _snwprintf(program, MAX_PATH, L"%s\\%s", folder, PlayerProgramName);
    // The playlist path is the whole command line, unquoted, spaces and all.
    std::wstring commandLine(playlistPath);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process)) {
        ShowSystemError(L"Failed to start TCPMP");
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
