// The one reader of http addresses (see ce_internal/http_address.h).
#include <ce_internal/http_address.h>

#include <algorithm>
#include <cctype>

namespace ce {
namespace {

// Splits an http address into host, port and target, and writes a parsed address back as text.
// ParseHttpAddress cuts off the scheme, the target and the user info, refuses blanks and control
// characters in what is left, and hands that to ParseServer for host and port. HttpAddressText
// goes the other way and puts back the brackets an IPv6 host lost in parsing.
bool IsBlankOrControl(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
}

// "HOST[:PORT]" or "[V6]:PORT" into `out`; false when malformed.
bool ParseServer(std::string_view server, HttpAddress* out) {
    std::string_view port;
    if (!server.empty() && server.front() == '[') {
        size_t close = server.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        out->host = std::string(server.substr(1, close - 1));
        if (out->host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) return false;
        std::string_view rest = server.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
    } else {
        // The first colon splits, so an unbracketed "::1" gives an empty host and "a:1:2" a port
        // of "1:2"; both are refused below.
        size_t colon = server.find(':');
        out->host = std::string(server.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = server.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (out->host.find_first_of("[]") != std::string::npos) return false;
    }
    if (out->host.empty()) return false;
    // Without a port, out->port keeps the value the caller's struct came with.
    if (port.empty()) return true;
    // At most five digits means at most 99999, so std::stoi below can neither overflow nor throw.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535) return false;
    out->port = number;
    return true;
}

}  // namespace

std::optional<HttpAddress> ParseHttpAddress(std::string_view address) {
    constexpr std::string_view kScheme = "http://";
    if (address.size() < kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), address.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        return std::nullopt;
    std::string_view rest = address.substr(kScheme.size());
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    HttpAddress out;
    // The last "@" ends the user info: a password may hold "@" of its own.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
        out.hadUserInfo = true;
    }
    if (std::any_of(authority.begin(), authority.end(), IsBlankOrControl) || !ParseServer(authority, &out))
        return std::nullopt;
    std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    target = target.substr(0, target.find('#'));
    // The target comes out starting with "/": "" becomes "/" and "?a=1" becomes "/?a=1".
    out.target = target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
    return out;
}

std::string HttpAddressText(const HttpAddress& address) {
    std::string text = "http://";
    text += address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    if (address.port != 80) text += ":" + std::to_string(address.port);
    return text + address.target;
}

}  // namespace ce
