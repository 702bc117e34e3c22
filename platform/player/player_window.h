// The player's main window: class "TCPMP_Win", title "TCPMP". Other
// programs find it by these names and close the player with WM_CLOSE.
#pragma once
#include <ce/windows.h>

#include "player_log.h"

// Registers the class and opens the window; null when that failed.
HWND CreatePlayerWindow(const PlayerLog& log);

// Runs the window's message loop until the window is gone; with a bound,
// the window is closed after that many seconds.
void RunPlayerWindow(HWND window, int exitAfterSeconds);
