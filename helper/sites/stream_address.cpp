// The one rule for stream addresses, applied by every resolver right before
// it writes the playlist or fills the result buffer.
#include "sites/stream_address.h"

#include "diag/alloc_retry.h"
#include "diag/diag_log.h"

#include <ce/windows.h>

#include <cstring>

namespace {

constexpr char kScheme[] = "http://";

// True for the C0 controls and DEL.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

bool AcceptStreamAddress(const char* address) {
    bool acceptable = std::strncmp(address, kScheme, sizeof kScheme - 1) == 0;
    const char* host = address + (acceptable ? sizeof kScheme - 1 : 0);
    acceptable = acceptable && *host != '\0' && *host != '/';
    for (const char* c = address; acceptable && *c != '\0'; ++c)
        acceptable = !IsControl(static_cast<unsigned char>(*c));
    if (acceptable)
        return true;
    // The refused text itself may hold line breaks; the log line shows them
    // escaped so that it stays one line.
    char shown[256];
    size_t n = 0;
    for (const char* c = address; *c != '\0' && n + 5 < sizeof shown; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (IsControl(byte)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown[n++] = '\\';
            shown[n++] = 'x';
            shown[n++] = kHex[byte >> 4];
            shown[n++] = kHex[byte & 0xF];
        } else {
            shown[n++] = *c;
        }
    }
    shown[n] = '\0';
    LogError("ERROR - refusing stream address <%s>", shown);
    return false;
}

char* JoinStreamAddress(LPCWSTR server, LPCWSTR path) {
    // Each count includes the terminator; an unconvertible text counts as empty.
    const int serverBytes = WideCharToMultiByte(CP_ACP, 0, server, -1, nullptr, 0, nullptr, nullptr);
    const int pathBytes = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
    const size_t serverSize = serverBytes > 0 ? static_cast<size_t>(serverBytes) : 1;
    const size_t pathSize = pathBytes > 0 ? static_cast<size_t>(pathBytes) : 1;
    char* address = static_cast<char*>(AllocRetry(sizeof kScheme - 1 + serverSize - 1 + pathSize));
    std::memcpy(address, kScheme, sizeof kScheme - 1);
    char* next = address + sizeof kScheme - 1;
    next[0] = '\0';
    if (serverBytes > 0)
        WideCharToMultiByte(CP_ACP, 0, server, -1, next, serverBytes, nullptr, nullptr);
    next += serverSize - 1;
    next[0] = '\0';
    if (pathBytes > 0)
        WideCharToMultiByte(CP_ACP, 0, path, -1, next, pathBytes, nullptr, nullptr);
    return address;
}
