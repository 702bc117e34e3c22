// Which host processes belong to the current device.
#pragma once
#include <sys/types.h>

namespace ce::kernel {

// Whether `pid` is a live (not zombie) process whose environment names this
// device in OMBRIX_DEVICE (the same folder, whatever path names it).
bool IsDeviceProcess(pid_t pid);

}  // namespace ce::kernel
