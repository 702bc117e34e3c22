// Where a test device has the player, and the device's wide strings for
// starting it with CreateProcessW.
#pragma once
#include <ce/windows.h>

#include <string>

namespace ombrix::test {

inline constexpr char kPlayer[] = "\\Program Files\\TCPMP\\player.exe";
inline constexpr char kPlayerLog[] = "\\Program Files\\TCPMP\\player.log";

inline std::wstring Wide(const std::string& text) {
    WCHAR buffer[1024];
    _snwprintf(buffer, 1024, L"%S", text.c_str());
    return buffer;
}

}  // namespace ombrix::test
