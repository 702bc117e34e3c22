// The device's host table "\Windows\hosts": "ADDRESS[:PORT] NAME..." lines,
// '#' starting a comment. An IPv6 address with a port is written "[::1]:8080".
// A line "offline" makes the device offline (see hosts.h).
#include <ce/winerror.h>
#include <ce/winreg.h>
#include <ce_internal/device.h>
#include <ce_internal/hosts.h>

#include <arpa/inet.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace ce {
namespace {

// Answers two questions from the device's host table: which address and port a host name maps to,
// and whether the host can be reached. Both go through one line reader, which opens the file anew
// for each query and stops as soon as its visitor returns true. The offline check turns to the
// registry only when no line of the table settles it.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads "ADDRESS[:PORT]"; false when the port is not a number from 1 to 65535.
bool ParseTarget(const std::string& text, HostTarget* target) {
    std::string address = text;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        // For "[::1]:8080" the bracket closes at index 4, so the address is the 3 characters "::1"
        // and the port text starts at index 6.
        address = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            port = text.substr(close + 2);
        }
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        size_t colon = text.find(':');
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (address.empty()) return false;
    target->address = address;
    target->port = 80;
    if (port.empty()) return true;
    // The limit of five digits keeps stoi within range; 99999 gets this far and is refused by the
    // range test below.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    target->port = std::stoi(port);
    return target->port >= 1 && target->port <= 65535;
}

// The table's lines without their comments, one call per line.
template <typename Visit>
void ReadHostTable(Visit visit) {
    std::ifstream file(HostPath(L"\\Windows\\hosts"));
    std::string line;
    while (std::getline(file, line)) {
        if (const size_t comment = line.find('#'); comment != std::string::npos) line.resize(comment);
        if (visit(line)) return;
    }
}

bool IsLoopback(std::string_view host) {
    std::string text(host);
    in_addr v4{};
    in6_addr v6{};
    // The whole 127.x.x.x block counts, so only the top byte is compared, after conversion to host
    // byte order.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return SameName(host, "localhost");
}

}  // namespace

std::optional<HostTarget> LookupHostTable(std::string_view host) {
    std::optional<HostTarget> found;
    ReadHostTable([&](const std::string& line) {
        std::istringstream words(line);
        std::string first;
        HostTarget target;
        // Blank lines and bad targets are skipped and the search goes on. The first line that
        // lists the name wins.
        if (!(words >> first) || !ParseTarget(first, &target)) return false;
        for (std::string name; words >> name;) {
            if (SameName(name, host)) {
                found = target;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool DeviceIsOffline() {
    bool offline = false;
    ReadHostTable([&](const std::string& line) {
        std::istringstream words(line);
        std::string word, more;
        // The word must stand alone: "offline myhost" is read as a mapping for myhost instead.
        offline = (words >> word) && SameName(word, "offline") && !(words >> more);
        return offline;
    });
    if (offline) return true;
    HKEY key = nullptr;
    // Without this key the device counts as online, as it does below when the value is missing,
    // not a DWORD or zero.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Comm\\ConnMgr", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG status = RegQueryValueExW(key, L"Offline", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

bool HostReachable(std::string_view host) {
    // Loopback and listed hosts stay reachable on an offline device.
    return IsLoopback(host) || LookupHostTable(host) || !DeviceIsOffline();
}

}  // namespace ce
