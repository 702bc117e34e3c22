// Finding, starting and stopping the media player.
#pragma once
#include <ce/windows.h>

// The player's program file, looked for in each candidate folder.
inline constexpr WCHAR PlayerProgramName[] = L"player.exe";

// The folder holding PlayerProgramName, or "\My Documents" when none does.
// A folder is only taken when folder + "\" + PlayerProgramName fits MAX_PATH.
LPCWSTR FindPlayerFolder();
bool FileExistsIn(LPCWSTR folder, LPCWSTR fileName);
void StartPlayer(LPCWSTR playlistPath);
void StopPlayer();
void ShowSystemError(LPCWSTR message);
