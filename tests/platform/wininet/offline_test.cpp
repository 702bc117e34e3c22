// The offline setting: a host the host table does not name is refused
// before its name is looked up. This program stands in for the C library's
// getaddrinfo, so that it sees every lookup the network library makes and
// lets none of them out.
#include <gtest/gtest.h>

#include <ce/windows.h>
#include <ce/wininet.h>
#include <ce_internal/hosts.h>

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <fstream>
#include <string>

#include "loopback_server.h"
#include "temp_device.h"

namespace {

std::atomic<int> lookups{0};

}  // namespace

// Numeric addresses (the host table's targets) are converted by the C
// library without a lookup; a name is counted and left unresolved.
extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                                  const addrinfo* hints, addrinfo** result) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    addrinfo numeric = hints ? *hints : addrinfo{};
    numeric.ai_flags |= AI_NUMERICHOST;
    if (!node || real(node, service, &numeric, result) == 0) return 0;
    ++lookups;
    return EAI_NONAME;
}

namespace {

using ombrix::test::LoopbackServer;
using ombrix::test::TempDevice;

// A synchronous GET of http://HOST:PORT/; its error, 0 when an answer came.
DWORD Fetch(const wchar_t* host, INTERNET_PORT port = 80) {
    HINTERNET session = InternetOpenW(L"offline-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectW(session, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestW(connection, L"GET", L"/", nullptr, nullptr, nullptr, 0, 0);
    DWORD error = HttpSendRequestW(request, nullptr, 0, nullptr, 0) ? 0 : GetLastError();
    InternetCloseHandle(session);
    return error;
}

void SetOfflineValue(DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Comm\\ConnMgr", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Offline", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// The host table as written, without the test device's own "offline" line.
void WriteTableAsIs(const TempDevice& device, const std::string& lines) {
    std::ofstream(device.hostPath("\\Windows\\hosts"), std::ios::trunc) << lines;
}

TEST(Offline, AHostNotOnTheTableIsRefusedWithoutALookup) {
    TempDevice device;
    struct Row {
        const char* table;
        DWORD registryValue;
        bool offline;
    };
    const Row rows[] = {
        {"offline\n", 0, true},
        {"# lab device\n  OFFLINE  # no way out\n", 0, true},
        {"127.0.0.1:9 other.test\n", 1, true},
        {"", 0, false},  // online: the name is looked up (and the stand-in resolver knows none)
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.table);
        WriteTableAsIs(device, row.table);
        SetOfflineValue(row.registryValue);
        EXPECT_EQ(ce::DeviceIsOffline(), row.offline);
        lookups = 0;
        EXPECT_EQ(Fetch(L"www.example.com"), static_cast<DWORD>(ERROR_INTERNET_NAME_NOT_RESOLVED));
        EXPECT_EQ(lookups.load() == 0, row.offline);
    }
}

TEST(Offline, TheTablesHostsAndLoopbackAreReached) {
    TempDevice device;
    LoopbackServer server;
    server.server.Get("/", [](const auto&, auto& res) { res.set_content("here", "text/plain"); });
    server.Start();
    device.writeFile("\\Windows\\hosts", "127.0.0.1:" + std::to_string(server.port()) + " site.test\n");
    ASSERT_TRUE(ce::DeviceIsOffline());
    lookups = 0;
    EXPECT_EQ(Fetch(L"site.test"), 0u);
    EXPECT_EQ(Fetch(L"127.0.0.1", static_cast<INTERNET_PORT>(server.port())), 0u);
    EXPECT_TRUE(ce::HostReachable("localhost"));
    EXPECT_TRUE(ce::HostReachable("::1"));
    EXPECT_FALSE(ce::HostReachable("10.0.0.1"));
    EXPECT_EQ(lookups.load(), 0);
}

}  // namespace
