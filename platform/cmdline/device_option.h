// The device a program works on: --device DIR, else OMBRIX_DEVICE, else the
// default device. Only the installer makes a device; for every other
// program a device folder that does not exist is an error.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::cli {

// Settles the device for this process (OMBRIX_DEVICE is set to its absolute
// path, so programs started from here use it too). Without `create`, a
// missing folder is told on stderr and the answer is false.
bool UseDevice(std::string_view program, const std::optional<std::string>& dir, bool create);
// The device folder settled, for messages.
std::string DeviceShown();

}  // namespace ombrix::cli
