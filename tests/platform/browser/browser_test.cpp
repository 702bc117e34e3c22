// iexplore as a program: what it prints for each navigation, what it saves,
// and how it raises events through a helper object and waits for its threads.
#include "site_server.h"

#include "../wininet/loopback_server.h"

#include <ce/windows.h>
#include <run_program.h>
#include <terminal_session.h>
#include <temp_device.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace {

using ombrix::test::RunProgram;

const std::string kClip("FLV\x01\x05\0\0\0\x09clip-bytes", 18);

class Browser : public testing::Test {
protected:
    void SetUp() override {
        auto& s = site_.server();
        s.Get("/page.html", [](const auto&, auto& res) { res.set_content("<html>hi</html>", "text/html"); });
        s.Get("/target.html", [](const auto&, auto& res) { res.set_content("<p>", "text/html; charset=utf-8"); });
        s.Get("/gone.html", [](const auto&, auto& res) {
            res.status = 404;
            res.set_content("<html>no</html>", "text/html");
        });
        s.Get("/media/clip.flv", [](const auto&, auto& res) { res.set_content(kClip, "video/x-flv"); });
        s.Get("/missing.flv", [](const auto&, auto& res) {
            res.status = 404;
            res.set_content("no", "text/plain");
        });
        s.Get("/old", [](const auto&, auto& res) { res.set_redirect("http://site.test/page.html"); });
        s.Get(R"(/(cancel|redirect-me|worker).*)", [](const auto&, auto& res) { res.set_content("<b>", "text/html"); });
    }

    // Registers the test helper object as the device's only browser helper.
    void InstallTestHelper() {
        device_.install(TEST_HELPER, "\\Windows\\testhelper.dll");
        const std::wstring clsid = L"{0C9E5A41-6B7D-4E2F-9A10-2B3C4D5E6F70}";
        SetString(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InprocServer32", L"\\Windows\\testhelper.dll");
        SetString(HKEY_LOCAL_MACHINE,
                  L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + clsid, L"");
    }

    static void SetString(HKEY root, const std::wstring& subKey, const std::wstring& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (!text.empty()) {
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
        }
        RegCloseKey(key);
    }

    ombrix::test::TempDevice device_;
    SiteServer site_{device_};
};

// Every line the browser prints, in the words it prints it.
TEST(BrowserProgram, HelpListsEveryLineItPrints) {
    auto result = RunProgram({IEXPLORE, "--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* line :
         {"cancelled ADDRESS", "navigate ADDRESS", "loaded ADDRESS (STATUS, N bytes)", "page shown: TITLE, N links",
          "N  TEXT  <ADDRESS>", "... and N more links, not listed", "saved DEVICE-PATH (N bytes)",
          "failed ADDRESS: REASON", "menu: CHOICE | menu: dismissed", "box: [CAPTION] TEXT", "(press Enter)",
          "playing ADDRESS in player.exe (pid N)", "no link N on this page (1-M)",
          "no link N on this page (it has none)", "not an address: TEXT", "no page to go back to",
          "no page to reload", "HOST is not on this device's host table", "fetching HOST\u2026 N s",
          "the helper is at work\u2026 N s", "N MB of M MB (P%), R kB/s, S s left",
          "Ctrl-C: stopping the fetch of ADDRESS (Ctrl-C again closes the browser)",
          "Ctrl-C: stopping the helper's request to HOST (Ctrl-C again closes the browser)",
          "Ctrl-C: closing the browser[; N helper request(s) under way are dropped]",
          "waiting for the helper to finish...", "iexplore: no browser helper is registered on the",
          "iexplore: helper threads still running after 60", "iexplore: no window; going on in the terminal",
          "Type an address, a link number", "loaded ADDRESS (STATUS)", "downloading ADDRESS into DEVICE-PATH",
          "Browser Helper Objects"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line;
    }
}

TEST_F(Browser, ReportsPagesDownloadsAndFailures) {
    auto result = RunProgram({IEXPLORE, "http://site.test/page.html", "http://site.test/media/clip.flv?x=1",
                              "http://site.test/gone.html", "http://site.test/missing.flv", "http://site.test/old",
                              "http://nowhere.invalid/x.html"});
    EXPECT_EQ(result.exitCode, 1) << "the last navigation failed\n" << result.err;
    std::string expected =
        "navigate http://site.test/page.html\n"
        "loaded http://site.test/page.html (200, 15 bytes)\n"
        "navigate http://site.test/media/clip.flv?x=1\n"
        "saved \\My Documents\\clip.flv (18 bytes)\n"
        "navigate http://site.test/gone.html\n"
        "loaded http://site.test/gone.html (404, 15 bytes)\n"
        "navigate http://site.test/missing.flv\n"
        "failed http://site.test/missing.flv: HTTP status 404\n"
        "navigate http://site.test/old\n"
        "loaded http://site.test/old (200, 15 bytes)\n"
        "navigate http://nowhere.invalid/x.html\n";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
    // The test device is offline: a host its table does not name is refused unasked.
    EXPECT_EQ(result.out.substr(expected.size()),
              "failed http://nowhere.invalid/x.html: nowhere.invalid is not on this device's host table (error 12007)\n");
    EXPECT_EQ(device_.readFile("\\My Documents\\clip.flv"), kClip);
}

TEST_F(Browser, ReadsAddressesFromItsInputWithoutArguments) {
    auto result = RunProgram({IEXPLORE}, {}, "http://site.test/page.html\n\nhttp://site.test/target.html\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "navigate http://site.test/page.html\n"
              "loaded http://site.test/page.html (200, 15 bytes)\n"
              "navigate http://site.test/target.html\n"
              "loaded http://site.test/target.html (200, 3 bytes)\n");
}

TEST_F(Browser, RaisesEventsThroughItsHelpersAndRunsTheirNavigations) {
    InstallTestHelper();
    auto result = RunProgram({IEXPLORE, "http://site.test/cancel.html", "http://site.test/redirect-me",
                              "http://site.test/page.html"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "cancelled http://site.test/cancel.html\n"
              "cancelled http://site.test/redirect-me\n"
              "navigate http://site.test/target.html\n"
              "loaded http://site.test/target.html (200, 3 bytes)\n"
              "navigate http://site.test/page.html\n"
              "loaded http://site.test/page.html (200, 15 bytes)\n");
    EXPECT_EQ(device_.readFile("\\events.log"),
              "sited\n"
              "before http://site.test/cancel.html ok\n"
              "before http://site.test/redirect-me ok\n"
              "before http://site.test/target.html ok\n"
              "complete http://site.test/target.html\n"
              "document http://site.test/target.html\n"
              "before http://site.test/page.html ok\n"
              "complete http://site.test/page.html\n"
              "document http://site.test/page.html\n"
              "unloadable\n");
}

TEST_F(Browser, WaitsForTheHelpersThreadsBeforeItEnds) {
    InstallTestHelper();
    auto result = RunProgram({IEXPLORE, "http://site.test/worker.html"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(device_.exists("\\worker-done"));
}

TEST_F(Browser, TellsWhenAListedHelperCannotBeCreated) {
    SetString(HKEY_LOCAL_MACHINE,
              L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
              L"{11111111-2222-3333-4444-555555555555}",
              L"");
    auto result = RunProgram({IEXPLORE, "http://site.test/page.html"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("{11111111-2222-3333-4444-555555555555} could not be created"), std::string::npos);
    EXPECT_EQ(result.out.rfind("navigate http://site.test/page.html\n", 0), 0u);
}

}  // namespace

// Pages for the history: each links to the next; "flaky" pages answer once
// and fail from then on.
class History : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        InstallTestHelper();
        auto& s = site_.server();
        for (const char* name : {"a", "b", "c"}) {
            std::string next = std::string(1, static_cast<char>(name[0] + 1)) + ".html";
            s.Get("/" + std::string(name) + ".html", [next](const auto&, auto& res) {
                res.set_content("<a href='" + next + "'>next</a>", "text/html");
            });
        }
        s.Get("/again.html", [](const auto&, auto& res) { res.set_content("<a href='b.html'>b</a>", "text/html"); });
        s.Get(R"(/flaky\d.html)", [this](const auto& req, auto& res) {
            if (answered_.insert(req.path).second) return res.set_content("<a href='c.html'>c</a>", "text/html");
            res.status = 500;
            res.set_content("down", "text/plain");
        });
    }

    // The lines of a run over the commands that tell what was shown or refused.
    std::string Run(const std::string& commands) {
        auto result = RunProgram({IEXPLORE}, {}, commands);
        std::string shown, line;
        for (size_t at = 0; at < result.out.size(); at = result.out.find('\n', at) + 1) {
            line = result.out.substr(at, result.out.find('\n', at) - at);
            if (line.rfind("navigate ", 0) != 0 && line.rfind("page shown", 0) != 0 && line.rfind("  ", 0) != 0)
                shown += line + "\n";
            if (result.out.find('\n', at) == std::string::npos) break;
        }
        return shown;
    }

    std::set<std::string> answered_;
};

TEST_F(History, OnlyAShownPageChangesItAndLinkNumbersBelongToThePageOnScreen) {
    const std::string a = "loaded http://site.test/a.html (200, 25 bytes)\n";
    const std::string b = "loaded http://site.test/b.html (200, 25 bytes)\n";
    const std::string c = "loaded http://site.test/c.html (200, 25 bytes)\n";
    const std::string noBack = "no page to go back to\n";
    struct Row {
        const char* what;
        const char* commands;
        std::string shown;
    };
    const Row rows[] = {
        {"a failed navigation", "site.test/a.html\nsite.test/b.html\nsite.test/missing.flv\nback\nback\n",
         a + b + "failed http://site.test/missing.flv: HTTP status 404\n" + a + noBack},
        {"a download", "site.test/a.html\nsite.test/b.html\nsite.test/media/clip.flv?x=1\nback\n",
         a + b + "saved \\My Documents\\clip.flv (18 bytes)\n" + a},
        {"a navigation a helper took", "site.test/a.html\nsite.test/b.html\nsite.test/cancel.html\nback\n",
         a + b + "cancelled http://site.test/cancel.html\n" + a},
        {"a failed back, then the link of the page on screen",
         "site.test/flaky1.html\nsite.test/b.html\nback\n1\n",
         "loaded http://site.test/flaky1.html (200, 22 bytes)\n" + b +
             "failed http://site.test/flaky1.html: HTTP status 500\n" + c},
        {"back after a failed reload", "site.test/a.html\nsite.test/flaky2.html\nreload\nback\n1\n",
         a + "loaded http://site.test/flaky2.html (200, 22 bytes)\n" +
             "failed http://site.test/flaky2.html: HTTP status 500\n" + a + b},
        {"back after a cancelled reload", "site.test/a.html\nsite.test/again.html\nreload\nback\n1\n",
         a + "loaded http://site.test/again.html (200, 22 bytes)\n" +
             "cancelled http://site.test/again.html\n" + a + b},
        {"a cancelled back", "site.test/again.html\nsite.test/b.html\nback\n1\n",
         "loaded http://site.test/again.html (200, 22 bytes)\n" + b + "cancelled http://site.test/again.html\n" + c},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Run(row.commands), row.shown);
    }
}

TEST_F(History, TextThatIsNoAddressIsAnsweredAndNeverFetched) {
    std::vector<std::string> asked;
    site_.server().set_pre_routing_handler([&](const auto& req, auto&) {
        asked.push_back(req.path);
        return loopback::Server::HandlerResponse::Unhandled;
    });
    EXPECT_EQ(Run("site.test/a.html\n2\n0\n-1\n1.5\nhello\n12345678901\n1\n"),
              "loaded http://site.test/a.html (200, 25 bytes)\n"
              "no link 2 on this page (1-1)\n"
              "no link 0 on this page (1-1)\n"
              "not an address: -1\n"
              "not an address: 1.5\n"
              "not an address: hello\n"
              "no link 12345678901 on this page\n"
              "loaded http://site.test/b.html (200, 25 bytes)\n");
    EXPECT_EQ(asked, (std::vector<std::string>{"/a.html", "/b.html"}));
}

TEST_F(Browser, UserInfoNeitherNamesTheServerNorLeavesTheDevice) {
    std::string authorization = "unset";
    site_.server().Get("/in.html", [&](const auto& req, auto& res) {
        authorization = req.get_header_value("Authorization");
        res.set_content("<p>in</p>", "text/html");
    });
    auto result = RunProgram({IEXPLORE, "http://user:secret@site.test/in.html", "user:secret@site.test/in.html"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out,
              "navigate http://site.test/in.html\n"
              "loaded http://site.test/in.html (200, 9 bytes)\n"
              "navigate http://site.test/in.html\n"
              "loaded http://site.test/in.html (200, 9 bytes)\n");
    EXPECT_EQ(authorization, "");
    EXPECT_EQ(result.err.find("secret"), std::string::npos) << result.err;
}

TEST_F(Browser, TheDevicesProxyCarriesTheTerminalsOwnFetch) {
    ombrix::test::LoopbackServer proxy;
    std::vector<std::string> targets;
    proxy.server.set_pre_routing_handler([&](const auto& req, auto& res) {
        targets.push_back(req.target);
        res.set_content("<p>via the proxy</p>", "text/html");
        return loopback::Server::HandlerResponse::Handled;
    });
    proxy.Start();
    const std::wstring address = L"127.0.0.1:" + std::to_wstring(proxy.port());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Comm\\ConnMgr\\Proxy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"HttpProxy", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                   static_cast<DWORD>((address.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);

    auto result = RunProgram({IEXPLORE, "http://site.test/page.html"});
    EXPECT_EQ(result.out, "navigate http://site.test/page.html\nloaded http://site.test/page.html (200, 20 bytes)\n");
    EXPECT_EQ(targets, (std::vector<std::string>{"http://site.test/page.html"}));
}

// A download that does not arrive whole, or finds the device full, is an
// error, leaves no .part and keeps the file saved earlier under its name.
TEST_F(Browser, ADownloadCutShortOrOnAFullDeviceKeepsTheEarlierFile) {
    auto& s = site_.server();
    const std::string half(32 * 1024, 'x');
    s.Get("/short/clip.flv", [&](const auto&, auto& res) {
        res.set_content_provider(2 * half.size(), "video/x-flv", [&](size_t offset, size_t, auto& sink) {
            if (offset > 0) return false;  // the connection closes halfway
            sink.write(half.data(), half.size());
            return true;
        });
    });
    s.Get("/chunked/clip.flv", [&](const auto&, auto& res) {
        res.set_chunked_content_provider("video/x-flv", [&, sent = false](size_t, auto& sink) mutable {
            if (sent) return false;  // cut before the last chunk
            sent = true;
            sink.write(half.data(), half.size());
            return true;
        });
    });
    s.Get("/whole/clip.flv", [&](const auto&, auto& res) { res.set_content(half, "video/x-flv"); });
    struct Row {
        const char* address;
        const char* outcome;
    };
    const Row rows[] = {
        {"http://site.test/short/clip.flv", "failed http://site.test/short/clip.flv: the answer was cut after "},
        {"http://site.test/chunked/clip.flv", "failed http://site.test/chunked/clip.flv: the answer was cut after "},
        {"http://site.test/whole/clip.flv", "saved \\My Documents\\clip.flv (32768 bytes)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        device_.writeFile("\\My Documents\\clip.flv", "earlier");
        auto result = RunProgram({IEXPLORE, row.address});
        EXPECT_NE(result.out.find(std::string("\n") + row.outcome), std::string::npos) << result.out;
        const bool saved = std::string(row.outcome).rfind("saved", 0) == 0;
        EXPECT_EQ(result.exitCode, saved ? 0 : 1);
        EXPECT_EQ(device_.readFile("\\My Documents\\clip.flv"), saved ? half : "earlier");
        EXPECT_FALSE(device_.exists("\\My Documents\\clip.flv.part"));
    }

    // A full device: the browser may write no file larger than 16 kB (an
    // ignored SIGXFSZ and the limit pass on to it).
    device_.writeFile("\\My Documents\\clip.flv", "earlier");
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 16 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    auto full = RunProgram({IEXPLORE, "http://site.test/whole/clip.flv"});
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_NE(full.out.find("\nfailed http://site.test/whole/clip.flv: cannot write "), std::string::npos) << full.out;
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(device_.readFile("\\My Documents\\clip.flv"), "earlier");
    EXPECT_FALSE(device_.exists("\\My Documents\\clip.flv.part"));
}

// A route that answers only once the test ends. The end waits for the
// server's threads to leave the route: they wait on this object's lock.
class StalledRoute {
public:
    StalledRoute(loopback::Server& server, const std::string& path) {
        server.Get(path, [this](const auto&, auto& res) {
            std::unique_lock hold(lock_);
            ++inside_;
            released_.wait(hold, [this] { return done_; });
            --inside_;
            released_.notify_all();
            res.set_content("late", "text/plain");
        });
    }
    ~StalledRoute() {
        std::unique_lock hold(lock_);
        done_ = true;
        released_.notify_all();
        released_.wait(hold, [this] { return inside_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable released_;
    bool done_ = false;
    int inside_ = 0;
};

// A helper's fetch from a server that never answers: Ctrl-C stops it, the
// helper reports the end as it reports any failed fetch, the prompt comes
// back; Ctrl-C at the idle prompt closes the browser.
TEST_F(Browser, CtrlCStopsAHelpersStalledFetchAndAtTheIdlePromptClosesTheBrowser) {
    InstallTestHelper();
    StalledRoute stalled(site_.server(), "/fetch-stall");
    ombrix::test::TerminalSession browser({IEXPLORE});
    ASSERT_TRUE(browser.awaitText("iexplore> ")) << browser.screen();
    browser.type("http://site.test/fetch-stall\n");
    ASSERT_TRUE(browser.awaitText("cancelled http://site.test/fetch-stall")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("fetching site.test")) << browser.screen();
    browser.type("\x03");
    ASSERT_TRUE(browser.awaitText("Ctrl-C: stopping the helper's request to site.test")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("fetch ended: error 12017")) << browser.screen();
    // The helper is still at work, but the status line keeps off the box that waits.
    EXPECT_FALSE(browser.awaitText("fetching site.test", 3)) << browser.screen();
    browser.type("\n");
    ASSERT_TRUE(browser.awaitText("box: [Test helper] fetch ended: error 12017")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("iexplore> ")) << browser.screen();
    browser.type("\x03");
    ASSERT_TRUE(browser.awaitText("Ctrl-C: closing the browser")) << browser.screen();
    EXPECT_EQ(browser.exitCode(), 130);
}

TEST_F(Browser, ASecondCtrlCWithinTwoSecondsClosesTheBrowser) {
    InstallTestHelper();
    StalledRoute stalled(site_.server(), "/fetch-stall");
    ombrix::test::TerminalSession browser({IEXPLORE});
    ASSERT_TRUE(browser.awaitText("iexplore> ")) << browser.screen();
    browser.type("http://site.test/fetch-stall\n");
    ASSERT_TRUE(browser.awaitText("fetching site.test")) << browser.screen();
    browser.type("\x03");
    ASSERT_TRUE(browser.awaitText("Ctrl-C: stopping")) << browser.screen();
    browser.type("\x03");
    ASSERT_TRUE(browser.awaitText("Ctrl-C: closing the browser")) << browser.screen();
    EXPECT_EQ(browser.exitCode(), 130);
}

TEST_F(Browser, AnIpv6LiteralWithItsPortIsReached) {
    loopback::Server v6;
    v6.Get("/six.html", [](const auto&, auto& res) { res.set_content("<a href='/x'>x</a>", "text/html"); });
    const int port = v6.bind_to_any_port("::1");
    if (port <= 0) GTEST_SKIP() << "no IPv6 loopback here";
    std::thread serving([&] { v6.listen_after_bind(); });
    const std::string address = "http://[::1]:" + std::to_string(port);
    auto result = RunProgram({IEXPLORE, address + "/six.html"});
    v6.stop();
    serving.join();
    EXPECT_EQ(result.out, "navigate " + address + "/six.html\nloaded " + address +
                              "/six.html (200, 18 bytes)\npage shown: (no title), 1 link\n   1  x  <" + address + "/x>\n")
        << result.err;
}
