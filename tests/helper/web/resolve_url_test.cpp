// Redirect resolution hop by hop against a scripted loopback server that
// answers for two host names.
#include <ce/wininet.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diag/alloc_retry.h"
#include "web/resolve_url.h"
#include "web_test_env.h"

using namespace ombrix::test;

namespace {

struct Answer {
    int status;
    std::string location;
};

// A server whose answers are looked up by "host target"; it records what it was asked.
class ScriptedServer {
public:
    explicit ScriptedServer(WebTestEnv& env, std::map<std::string, Answer> script) : script_(std::move(script)) {
        env.server.server.set_pre_routing_handler([this](const loopback::Request& req, loopback::Response& res) {
            std::string key = req.get_header_value("Host") + " " + req.target;
            std::lock_guard hold(lock_);
            asked_.push_back(key);
            auto it = script_.find(key);
            Answer answer = it == script_.end() ? Answer{302, "/loop"} : it->second;
            res.status = answer.status;
            if (!answer.location.empty()) res.set_header("Location", answer.location);
            res.set_content("body", "text/html");
            return loopback::Server::HandlerResponse::Handled;
        });
        env.Serve("site.test other.test");
    }
    std::vector<std::string> Asked() {
        std::lock_guard hold(lock_);
        return asked_;
    }

private:
    std::map<std::string, Answer> script_;
    std::mutex lock_;
    std::vector<std::string> asked_;
};

struct Resolved {
    int result;
    std::string server;
    std::string path;
};

std::string Narrow(const wchar_t* text) { return text ? std::string(text, text + std::wcslen(text)) : "<none>"; }

Resolved Resolve(const wchar_t* server, const wchar_t* path) {
    wchar_t* finalServer = nullptr;
    wchar_t* finalPath = nullptr;
    int result = ResolveURL(server, path, INTERNET_OPEN_TYPE_DIRECT, nullptr, &finalServer, &finalPath);
    Resolved out{result, Narrow(finalServer), Narrow(finalPath)};
    FreeBlock(finalServer);
    FreeBlock(finalPath);
    return out;
}

}  // namespace

TEST(ResolveURL, FollowsRedirectsTheWayTheyAreWritten) {
    struct Case {
        const char* name;
        Answer first;  // the answer to "site.test /start"
        std::string secondAsk;  // "" when no second request is made
        Resolved expected;
        const char* line = nullptr;  // the report a failing hop leaves in the log
    } cases[] = {
        {"200 at once", {200, ""}, "", {1, "site.test", "/start"}},
        {"absolute", {302, "http://other.test/X?Y"}, "other.test /X?Y", {1, "other.test", "/X?Y"}},
        {"absolute with port", {301, "http://other.test:8123/X"}, "other.test /X", {1, "other.test", "/X"}},
        {"https scheme", {303, "https://other.test/X"}, "other.test /X", {1, "other.test", "/X"}},
        {"relative with slash", {307, "/X"}, "site.test /X", {1, "site.test", "/X"}},
        {"relative without slash", {302, "X"}, "site.test /X", {1, "site.test", "/X"}},
        {"network path", {302, "//other.test/X?Y"}, "other.test /X?Y", {1, "other.test", "/X?Y"}},
        {"'://' in a query", {302, "/go?to=http://other.test/Z"}, "other.test /Z", {1, "other.test", "/Z"}},
        {"colon in the path", {302, "http://other.test/a:b"}, "other.test /a:b", {1, "other.test", "/a:b"}},
        {"no slash after the host", {302, "http://other.test"}, "", {0, "<none>", "<none>"},
         "ERROR - query location no page found"},
        {"no Location", {302, ""}, "", {0, "<none>", "<none>"}, "ERROR - Http query location failed, errno [12150]"},
        {"404", {404, ""}, "", {0, "<none>", "<none>"}},
        {"304 is not followed", {304, ""}, "", {0, "<none>", "<none>"}},
        {"504", {504, ""}, "", {0, "<none>", "<none>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebTestEnv env;
        ScriptedServer server(env, {{"site.test /start", c.first},
                                    {"other.test /X?Y", {200, ""}},
                                    {"other.test /X", {200, ""}},
                                    {"other.test /Z", {200, ""}},
                                    {"other.test /a:b", {200, ""}},
                                    {"site.test /X", {200, ""}}});
        Resolved got = Resolve(L"site.test", L"/start");
        EXPECT_EQ(got.result, c.expected.result);
        EXPECT_EQ(got.server, c.expected.server);
        EXPECT_EQ(got.path, c.expected.path);
        std::vector<std::string> asked{"site.test /start"};
        if (!c.secondAsk.empty()) asked.push_back(c.secondAsk);
        EXPECT_EQ(server.Asked(), asked);
        if (c.line) {
            EXPECT_TRUE(env.Logged(c.line)) << env.Log();
        }
    }
}

TEST(ResolveURL, HostileLocationsGoNowhereElse) {
    struct Case {
        const char* location;
        std::string secondAsk;  // "" when the resolve ends at the first answer
        const char* line;       // what the log must hold
    } cases[] = {
        {"http://user:pass@other.test/X", "other.test /X", "Redirect location <http://other.test/X>"},
        {"http://other.test:pass@other.test/X", "other.test /X", "Redirect location <http://other.test/X>"},
        {"//user:pass@other.test/X", "other.test /X", "Redirect location <//other.test/X>"},
        {"javascript:alert('pass')", "", "ERROR - query location of scheme javascript not followed"},
        {"data:text/html,pass", "", "ERROR - query location of scheme data not followed"},
        {"ftp://other.test/X", "", "ERROR - query location of scheme ftp not followed"},
        {"file:///X", "", "ERROR - query location of scheme file not followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        WebTestEnv env;
        ScriptedServer server(env, {{"site.test /start", {302, c.location}}, {"other.test /X", {200, ""}}});
        Resolved got = Resolve(L"site.test", L"/start");
        std::vector<std::string> asked{"site.test /start"};
        if (!c.secondAsk.empty()) asked.push_back(c.secondAsk);
        EXPECT_EQ(server.Asked(), asked);
        EXPECT_EQ(got.result, c.secondAsk.empty() ? 0 : 1);
        EXPECT_TRUE(env.Logged(c.line)) << env.Log();
        if (!c.secondAsk.empty()) {
            EXPECT_EQ(env.Log().find("pass"), std::string::npos) << env.Log();
        }
        EXPECT_TRUE(env.Boxes().empty());
    }
}

TEST(ResolveURL, FailingStatusesShowTheirBoxes) {
    struct Case {
        int status;
        std::string box;
        std::string line;
    } cases[] = {
        {404, "Server response:\n   HTTP (404)\n   Page Not Found\n____________________\n\nsite.test\n/start", "Status <404>"},
        {304, "Server response:\n   HTTP (304)\n   Not Modified\n____________________\n\nsite.test\n/start", "Status <304>"},
        {504, TimeoutBox("site.test"), "Status <504>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        WebTestEnv env;
        ScriptedServer server(env, {{"site.test /start", {c.status, ""}}});
        EXPECT_EQ(Resolve(L"site.test", L"/start").result, 0);
        EXPECT_EQ(env.Boxes(), std::vector<std::string>{c.box});
        EXPECT_TRUE(env.Logged(c.line));
    }
}

TEST(ResolveURL, NineRedirectsStillResolve) {
    WebTestEnv env;
    std::map<std::string, Answer> script;
    for (int i = 1; i <= 9; ++i)
        script["site.test /" + std::to_string(i)] = {302, "/" + std::to_string(i + 1)};
    script["site.test /10"] = {200, ""};
    ScriptedServer server(env, script);
    const Resolved got = Resolve(L"site.test", L"/1");
    EXPECT_EQ(got.result, 1);
    EXPECT_EQ(got.path, "/10");
    EXPECT_EQ(server.Asked().size(), 10u);
}

TEST(ResolveURL, GivesUpQuietlyAfterTenHops) {
    WebTestEnv env;
    ScriptedServer server(env, {});
    EXPECT_EQ(Resolve(L"site.test", L"/loop").result, 0);
    EXPECT_EQ(server.Asked().size(), 10u);
    EXPECT_TRUE(env.Logged("Iteration = 10\r\n"));
    EXPECT_FALSE(env.Logged("Iteration = 11"));
    EXPECT_EQ(env.Boxes(), std::vector<std::string>{});
}

// Each hop answers well inside its wait, but the hops together end at the
// page fetch's limit (60 s, 600 ms here) with the time-out box, long before
// the nine redirects that would resolve.
TEST(ResolveURL, SlowHopsEndAtTheLimitTogether) {
    WebTestEnv env;
    CeSeamSetWaitScale(0.01);
    std::atomic<int> asked = 0;
    env.server.server.set_pre_routing_handler([&](const loopback::Request& req, loopback::Response& res) {
        const int hop = ++asked;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        res.status = hop < 10 ? 302 : 200;
        if (hop < 10) res.set_header("Location", "/" + std::to_string(hop + 1));
        res.set_content(req.target, "text/html");
        return loopback::Server::HandlerResponse::Handled;
    });
    env.Serve();
    EXPECT_EQ(Resolve(L"site.test", L"/1").result, 0);
    EXPECT_LT(asked, 10);
    EXPECT_EQ(env.Boxes(), std::vector<std::string>{TimeoutBox("site.test")});
    // The limit ends a hop's wait, or comes between two hops.
    EXPECT_TRUE(env.Logged("ERROR - Response timed out") ||
                env.Logged("ERROR - Redirects not followed within 60000 ms"))
        << env.Log();
    CeSeamReset();
}

TEST(ResolveURL, RefusesWhatItsBuffersCannotHold) {
    struct Case {
        const char* name;
        std::wstring server;
        std::wstring path;
        std::string location;  // answer to "site.test /start", when asked
        const char* line;
        size_t requests;
    } cases[] = {
        {"server of 256", std::wstring(256, L's'), L"/start", "", "ERROR - Resolve URL: server or url too long", 0},
        {"path of 1400", L"site.test", L"/" + std::wstring(1399, L'p'), "", "ERROR - Resolve URL: server or url too long",
         0},
        {"location host of 256", L"site.test", L"/start", "http://" + std::string(256, 'h') + "/x",
         "ERROR - query location host too long", 1},
        {"location over 1399", L"site.test", L"/start", "/" + std::string(1400, 'l'),
         "ERROR - Http query location failed, errno [122]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebTestEnv env;
        ScriptedServer server(env, {{"site.test /start", {302, c.location}}});
        EXPECT_EQ(Resolve(c.server.c_str(), c.path.c_str()).result, 0);
        EXPECT_TRUE(env.Logged(c.line)) << env.Log();
        EXPECT_EQ(server.Asked().size(), c.requests);
    }
}

TEST(ResolveURL, HopFailuresAreReported) {
    struct Case {
        const char* name;
        const wchar_t* server;
        const char* failingCall;  // made to fail through the seam, or null
        std::string box;          // empty: none
        std::string line;         // in the log
    } cases[] = {
        // Unlike the page fetch's, this line has no full stop.
        {"response stalls", L"site.test", nullptr, TimeoutBox("site.test"), "ERROR - Response timed out\r\n"},
        {"status unreadable", L"site.test", "HttpQueryInfoA", "", "ERROR - QueryInfo failed, errno [8]"},
        {"refused", L"closed.test", nullptr,
         "WinInet error:\n   Code (12029)\n   Cannot connect\n____________________\n\nclosed.test\n/start",
         "Code (12029)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebTestEnv env;
        CeSeamReset();
        CeSeamSetWaitScale(0.005);  // 45 s -> 225 ms
        if (c.failingCall) CeSeamFail(c.failingCall, 8, 0, 1);
        env.server.server.Get("/start", [&](const loopback::Request&, loopback::Response& res) {
            if (!c.failingCall) env.server.Stall();
            res.set_content("late", "text/html");
        });
        env.server.Start();
        WriteHostTable(env.device, HostLine(env.server.port(), "site.test") + HostLine(ClosedPort(), "closed.test"));
        EXPECT_EQ(Resolve(c.server, L"/start").result, 0);
        EXPECT_EQ(env.Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        EXPECT_TRUE(env.Logged(c.line)) << env.Log();
    }
}
