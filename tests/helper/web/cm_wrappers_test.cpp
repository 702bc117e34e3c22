// The Connection Manager wrappers: connect-only mode, proxies, failures of
// the connection and what they trace.
#include <ce/connmgr.h>
#include <ce/winerror.h>
#include <ce/winreg.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "diag/alloc_retry.h"
#include "web/cm_getscan.h"
#include "web/cm_resolve.h"
#include "web_test_env.h"

using namespace ombrix::test;

namespace {

void ConfigureProxy(const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Comm\\ConnMgr\\Proxy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"HttpProxy", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::string Text(char* found) {
    HeapPtr<char> owned(found);
    return owned ? std::string(owned.get()) : "<null>";
}

}  // namespace

TEST(CMGetscan, FetchesThroughAConnectionAndConnectOnlySendsNothing) {
    WebTestEnv env;
    std::atomic<int> requests{0};
    env.server.server.set_pre_routing_handler([&](const loopback::Request&, loopback::Response& res) {
        ++requests;
        res.set_content("<id>42</id>", "text/html");
        return loopback::Server::HandlerResponse::Handled;
    });
    env.Serve();

    EXPECT_EQ(Text(CMGetscan(L"site.test", nullptr, "<id>", "</id>")), "<null>");
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(env.Logged("CM connect: server = site.test\r\n"));
    EXPECT_TRUE(env.Logged("Establishing...\r\n"));
    EXPECT_TRUE(env.Logged("Provider found, proxy <none>\r\n"));

    EXPECT_EQ(Text(CMGetscan(L"site.test", L"/watch", "<id>", "</id>")), "42");
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(env.Logged("CM getscan: server = site.test, url = </watch>, <id>, </id>\r\n"));
    EXPECT_EQ(env.Boxes(), std::vector<std::string>{});
}

TEST(CMGetscan, AConfiguredProxyGetsTheAbsoluteAddressAndTheAgent) {
    WebTestEnv env;
    std::string target;
    std::string agent;
    env.server.server.set_pre_routing_handler([&](const loopback::Request& req, loopback::Response& res) {
        target = req.target;
        agent = req.get_header_value("User-Agent");
        res.set_content("<id>via proxy</id>", "text/html");
        return loopback::Server::HandlerResponse::Handled;
    });
    env.Serve("far.example");  // the offline device reaches, even through a proxy, only hosts it names
    std::string proxy = "127.0.0.1:" + std::to_string(env.server.port());
    ConfigureProxy(std::wstring(proxy.begin(), proxy.end()));

    EXPECT_EQ(Text(CMGetscan(L"far.example", L"/watch?v=9", "<id>", "</id>")), "via proxy");
    EXPECT_EQ(target, "http://far.example/watch?v=9");
    EXPECT_EQ(agent, "Ombrix");
    EXPECT_TRUE(env.Logged("Provider found, proxy <" + proxy + ">\r\n"));
}

TEST(CMGetscan, ConnectionFailuresAreReportedWithoutARequest) {
    struct Case {
        const char* call;
        DWORD error;
        const char* line;
    } cases[] = {
        {"ConnMgrMapURL", ERROR_NOT_ENOUGH_MEMORY, "ERROR - MapURL failed, errno [8]"},
        {"ConnMgrEstablishConnectionSync", ERROR_TIMEOUT, "ERROR - EstablishConnection failed, errno [1460]"},
        {"ConnMgrConnectionStatus", CONNMGR_STATUS_WAITINGCONNECTION, "Connection status invalid, 64"},
        {"ConnMgrProviderMessage", static_cast<DWORD>(E_FAIL), "ERROR - Connection provider failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        WebTestEnv env;
        std::atomic<int> requests{0};
        env.server.server.set_pre_routing_handler([&](const loopback::Request&, loopback::Response& res) {
            ++requests;
            res.set_content("<id>1</id>", "text/html");
            return loopback::Server::HandlerResponse::Handled;
        });
        env.Serve();
        CeSeamReset();
        CeSeamFail(c.call, c.error, 0, 1);
        EXPECT_EQ(Text(CMGetscan(L"site.test", L"/watch", "<id>", "</id>")), "<null>");
        EXPECT_EQ(requests, 0);
        EXPECT_TRUE(env.Logged(c.line)) << env.Log();
        EXPECT_EQ(env.Boxes(), std::vector<std::string>{});
        // Every connection obtained was given back.
        int established = CeSeamCallCount("ConnMgrEstablishConnectionSync");
        bool gotConnection = std::string(c.call) != "ConnMgrMapURL" && std::string(c.call) != "ConnMgrEstablishConnectionSync";
        EXPECT_EQ(CeSeamCallCount("ConnMgrReleaseConnection"), gotConnection ? established : 0);
    }
}

TEST(CMGetscan, RefusesWhatItsBuffersCannotHold) {
    WebTestEnv env;
    env.Serve();
    CeSeamReset();
    std::wstring longPath = L"/" + std::wstring(1392, L'p');  // "http://site.test" + this = 1409 characters
    EXPECT_EQ(Text(CMGetscan(L"site.test", longPath.c_str(), "<a>", "</a>")), "<null>");
    EXPECT_TRUE(env.Logged("ERROR - Mapping URL too long"));
    EXPECT_EQ(CeSeamCallCount("ConnMgrMapURL"), 0);

    ConfigureProxy(std::wstring(128, L'q'));
    EXPECT_EQ(Text(CMGetscan(L"site.test", L"/x", "<a>", "</a>")), "<null>");
    EXPECT_TRUE(env.Logged("ERROR - Proxy name too long"));
    EXPECT_EQ(CeSeamCallCount("ConnMgrReleaseConnection"), 1);
}

TEST(CMResolve, TracesTheOutcome) {
    WebTestEnv env;
    env.server.server.set_pre_routing_handler([&](const loopback::Request& req, loopback::Response& res) {
        if (req.target == "/go") {
            res.status = 302;
            res.set_header("Location", "http://site.test/there");
        } else if (req.target == "/there") {
            res.set_content("ok", "text/html");
        } else {
            res.status = 404;
        }
        return loopback::Server::HandlerResponse::Handled;
    });
    env.Serve();

    wchar_t* server = nullptr;
    wchar_t* path = nullptr;
    ASSERT_EQ(CMResolve(L"site.test", L"/go", &server, &path), 1);
    EXPECT_EQ(std::wstring(server), L"site.test");
    EXPECT_EQ(std::wstring(path), L"/there");
    FreeBlock(server);
    FreeBlock(path);
    EXPECT_TRUE(env.Logged("CM Resolve: server = site.test, url = </go>\r\n"));
    EXPECT_TRUE(env.Logged("CM Resolve returns: server = site.test, url = </there>\r\n"));
    EXPECT_FALSE(env.Logged("Establishing..."));

    server = path = nullptr;
    EXPECT_EQ(CMResolve(L"site.test", L"/missing", &server, &path), 0);
    EXPECT_EQ(server, nullptr);
    EXPECT_TRUE(env.Logged("CM Resolve returns: server = NULL, url = <NULL>\r\n")) << env.Log();
}

TEST(CMResolve, AConfiguredProxyGetsEveryHop) {
    WebTestEnv env;
    std::vector<std::string> targets;
    env.server.server.set_pre_routing_handler([&](const loopback::Request& req, loopback::Response& res) {
        targets.push_back(req.target);
        if (req.target == "http://far.example/go") {
            res.status = 302;
            res.set_header("Location", "http://far.example/there");
        } else {
            res.set_content("ok", "text/html");
        }
        return loopback::Server::HandlerResponse::Handled;
    });
    env.Serve("far.example");  // the offline device reaches, even through a proxy, only hosts it names
    std::string proxy = "127.0.0.1:" + std::to_string(env.server.port());
    ConfigureProxy(std::wstring(proxy.begin(), proxy.end()));

    wchar_t* server = nullptr;
    wchar_t* path = nullptr;
    ASSERT_EQ(CMResolve(L"far.example", L"/go", &server, &path), 1);
    EXPECT_EQ(std::wstring(server), L"far.example");
    EXPECT_EQ(std::wstring(path), L"/there");
    FreeBlock(server);
    FreeBlock(path);
    EXPECT_EQ(targets, (std::vector<std::string>{"http://far.example/go", "http://far.example/there"}));
}
