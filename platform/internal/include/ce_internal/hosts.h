// The device's host table "\Windows\hosts": lines "ADDRESS[:PORT] NAME..."
// that send a host name to a (loopback) address and port. Read afresh on
// every lookup so that tests and the demo can change it at any time.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ce {

struct HostTarget {
    std::string address;  // "127.0.0.1", "::1"
    int port;             // 80 when the line names none
};

// Where requests to `host` (for port 80) go, when the table lists it.
std::optional<HostTarget> LookupHostTable(std::string_view host);

// The offline setting: a line "offline" in the host table, or the registry
// value HKEY_LOCAL_MACHINE\Comm\ConnMgr "Offline" (REG_DWORD, not 0). An
// offline device reaches only the hosts its host table names and loopback
// addresses; nothing else is looked up or connected to.
bool DeviceIsOffline();
// False when the device is offline and `host` is neither named by the host
// table nor a loopback address (127.0.0.0/8, ::1, "localhost").
bool HostReachable(std::string_view host);

}  // namespace ce
