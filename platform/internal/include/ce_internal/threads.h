// Threads that the process's modules started with CreateThread, for hosts
// (the browser) that must let their plug-ins' work finish before they exit.
#pragma once
#include <ce/windef.h>

namespace ce {

// Threads started by CreateThread in this process that have not ended.
int LiveThreadCount();
// Waits until no such thread runs any more, at most `ms` milliseconds
// (not scaled by the test seams); true when none runs.
bool WaitForLiveThreads(DWORD ms);

}  // namespace ce
