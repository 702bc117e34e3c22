// How the kernel reports host failures in the device's error codes.
#pragma once
#include <ce/windef.h>

#include <string>

namespace ce::kernel {

// The device's error code for a host errno.
DWORD ErrorFromErrno(int error);
// ERROR_FILE_NOT_FOUND when the folder of `hostPath` exists, else ERROR_PATH_NOT_FOUND.
DWORD MissingFileError(const std::string& hostPath);

}  // namespace ce::kernel
