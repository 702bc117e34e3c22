// The device on this host: a folder that stands for the handheld's file
// system (OMBRIX_DEVICE, else $XDG_DATA_HOME/ombrix/device, else
// ~/.local/share/ombrix/device), read afresh on every call.
#pragma once
#include <string>
#include <string_view>

namespace ce {

// Host path of the device root, as named (nothing is created).
std::string DeviceFolder();
// Host path of the device root, created when missing.
std::string DeviceRoot();
// Host path of a device path ("\\My Documents\\video.m3u"). Existing
// components are found whatever their letter case, as on the device; the
// rest keep the case given. Relative paths count from the device root.
std::string HostPath(std::wstring_view devicePath);
// Device path of a host path inside the device ("" when outside it).
std::wstring DevicePath(const std::string& hostPath);
// The platform's private state of this device (<root>/.ce), created when missing.
std::string PlatformStateDir();

}  // namespace ce
