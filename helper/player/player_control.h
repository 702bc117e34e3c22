// Finding, starting and stopping the media player.
#pragma once
#include <ce/windows.h>

LPCWSTR FindPlayerFolder();
bool FileExistsIn(LPCWSTR folder, LPCWSTR fileName);
void StartPlayer(LPCWSTR playlistPath);
void StopPlayer();
void ShowSystemError(LPCWSTR message);
