// The device's one reader of "http://" addresses, shared by the browser,
// WinInet and the player, so that every program sends an address to the
// same server: "http://[USER[:PASSWORD]@]HOST[:PORT][/PATH][?QUERY][#FRAGMENT]",
// HOST a name, an IPv4 address or an IPv6 literal in brackets ("[::1]:8080").
// User info never names the server and never travels on: it is dropped.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ce {

struct HttpAddress {
    std::string host;    // without brackets: "www.example.com", "::1"
    int port = 80;       // 1..65535
    std::string target;  // the request target: path and query, "/" at least; no fragment
    bool hadUserInfo = false;  // "user:pass@" stood before the host (and is gone)
};

// The parts of an absolute http address (scheme in any letter case); nullopt
// when it is not one: another scheme, no host, a port that is not 1..65535,
// an unclosed "[", or blanks or control characters in the server part.
std::optional<HttpAddress> ParseHttpAddress(std::string_view address);

// The address again, as it may be sent, shown and logged: "http://HOST[:PORT]TARGET",
// brackets around an IPv6 host, the port only when it is not 80, no user info.
std::string HttpAddressText(const HttpAddress& address);

}  // namespace ce
