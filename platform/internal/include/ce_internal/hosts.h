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

}  // namespace ce
