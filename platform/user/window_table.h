// The device-wide table of top-level windows, in host shared memory (one
// object per device, holding a slot per window), written by the owning
// process, so that every process of the device can find a window and learn
// where to deliver its messages. It takes no room on the device: a full
// device still finds its windows. Entries of processes that are gone are
// ignored and swept away; the last window to go removes the table.
#pragma once
#include <ce/windows.h>

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ce::user {

struct WindowEntry {
    HWND hwnd;
    pid_t pid;
    unsigned long long processStart;  // start time of the owner, against pid reuse
    long long created;                // creation time, newest window is on top
    DWORD style;
    RECT rect;
    std::wstring className;
    std::wstring title;
};

// Writes or replaces a window's entry in the table of the device whose
// platform state folder is stateDir.
bool PublishWindow(const std::string& stateDir, const WindowEntry& entry);
// Removes a window's entry.
void WithdrawWindow(const std::string& stateDir, HWND hwnd);
// The entry of a window of the current device whose process still runs.
std::optional<WindowEntry> LookupWindow(HWND hwnd);
// Every live entry of the current device, newest first.
std::vector<WindowEntry> ListWindows();
// File name of a process's message port in <state>/ports.
std::string PortName(pid_t pid, unsigned long long processStart);
// Start time of a running process (0 when it is gone or a zombie).
unsigned long long ProcessStartTime(pid_t pid);

}  // namespace ce::user
