// Messages between processes of one device: each process that owns a
// top-level window listens on a Unix socket in <device>/.ce/ports, named by
// its process id. A request names the window, the message and its two
// parameters (as numbers); the answer is the window procedure's result.
#pragma once
#include <ce/windows.h>

#include "window_table.h"

#include <string>

namespace ce::user {

// Makes sure this process listens for the device whose platform state folder is stateDir.
bool EnsureListener(const std::string& stateDir);
// Sends (waiting for the result) or posts a message to a window of another
// process. False, with last error set, when it could not be delivered.
bool DeliverToOtherProcess(const WindowEntry& entry, UINT msg, WPARAM wParam, LPARAM lParam, bool post,
                           LRESULT* result);

}  // namespace ce::user
