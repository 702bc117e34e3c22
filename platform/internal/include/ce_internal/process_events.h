// Programs this process starts, for a host program that tells its user
// (the browser says "playing ... in player.exe (pid N)").
#pragma once
#include <ce/windef.h>

#include <string>

namespace ce {

// Called on the starting thread after each program started; nullptr stops the calls.
using ProcessObserver = void (*)(DWORD pid, const std::wstring& image, const std::wstring& commandLine);
void SetProcessObserver(ProcessObserver observer);

}  // namespace ce
