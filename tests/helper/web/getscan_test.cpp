// Page fetch and scan against a real loopback server.
#include <ce/wininet.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "diag/alloc_retry.h"
#include "web/getscan.h"
#include "web_test_env.h"

using namespace ombrix::test;
using namespace std::chrono_literals;

namespace {

// Getscan's result as a text, "<null>" for nothing.
std::string Fetch(const wchar_t* server, const wchar_t* path, const char* prefixes, const char* postfixes) {
    HeapPtr<char> found(Getscan(server, path, INTERNET_OPEN_TYPE_DIRECT, nullptr, prefixes, postfixes));
    return found ? std::string(found.get()) : "<null>";
}

}  // namespace

TEST(Getscan, MarkerSpanningChunksIsFoundAndTheRestIsNotRead) {
    WebTestEnv env;
    CeSeamSetWaitScale(0.05);  // a fetch that waited for the rest would time out after 2.25 s
    env.server.server.Get("/page", [&](const loopback::Request&, loopback::Response& res) {
        res.set_chunked_content_provider("text/html", [&, step = 0](size_t, loopback::DataSink& sink) mutable {
            if (step == 0) {
                sink.write("xx<a", 4);
            } else if (step == 1) {
                std::this_thread::sleep_for(100ms);
                sink.write("bc>yy", 5);
            } else {
                env.server.Stall();
                sink.write("never needed", 12);
                sink.done();
            }
            ++step;
            return true;
        });
    });
    env.Serve();
    EXPECT_EQ(Fetch(L"site.test", L"/page", "<a", ">"), "bc");
    EXPECT_EQ(env.Boxes(), std::vector<std::string>{});
    std::string log = env.Log();
    size_t first = log.find("Scan returned (NULL)");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("Scan returned (bc)", first), std::string::npos);
    EXPECT_NE(log.find("Getscan: server = site.test, url = </page>, <a, >"), std::string::npos);
    EXPECT_NE(log.find("Status request complete, result 1, error 0"), std::string::npos);
}

// A redirect is followed by WinInet itself; the page asked for is fresh, on a
// kept connection, and longer than one read, its marker across the first
// read's end.
TEST(Getscan, FollowsRedirectsAndReadsPastTheFirstRead) {
    WebTestEnv env;
    std::string pragma;
    std::string connection;
    env.server.server.Get("/moved", [](const loopback::Request&, loopback::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://site.test/page");
    });
    env.server.server.Get("/page", [&](const loopback::Request& req, loopback::Response& res) {
        pragma = req.get_header_value("Pragma");
        connection = req.get_header_value("Connection");
        res.set_content(std::string(16382, 'x') + "<abc>" + std::string(20000, 'y'), "text/html");
    });
    env.Serve();
    EXPECT_EQ(Fetch(L"site.test", L"/moved", "<a", ">"), "bc");
    EXPECT_EQ(pragma, "no-cache");
    EXPECT_EQ(connection, "Keep-Alive");
}

TEST(Getscan, AlternativesAndMissingMarkers) {
    struct Case {
        const char* name;
        const char* page;
        const char* prefixes;
        const char* postfixes;
        std::string expected;
    } cases[] = {
        {"first pair", "<p>one</p>[two]{three}", "<p>|[|{", "</p>|]|}", "one"},
        {"third pair only", "..{three}..", "<p>|[|{", "</p>|]|}", "three"},
        {"second wins over third", "{three}[two]", "<p>|[|{", "</p>|]|}", "two"},
        {"prefix without partner skipped", "{three}", "<p>|{", "</p>", "<null>"},
        {"no postfix list: up to the end", "head<p>tail", "<p>", nullptr, "tail"},
        {"no lists: whole page", "whole page", nullptr, nullptr, "whole page"},
        {"empty body", "", "<p>", "</p>", "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebTestEnv env;
        std::string page = c.page;
        env.server.server.Get("/v", [page](const loopback::Request&, loopback::Response& res) {
            res.set_content(page, "text/html");
        });
        env.Serve();
        EXPECT_EQ(Fetch(L"site.test", L"/v", c.prefixes, c.postfixes), c.expected);
        auto boxes = env.Boxes();
        if (c.expected == "<null>") {
            EXPECT_EQ(boxes, std::vector<std::string>{NotValidBox("site.test", "/v")});
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{});
        }
    }
}

TEST(Getscan, AnErrorPageIsScannedLikeAnyOther) {
    WebTestEnv env;
    env.server.server.Get("/gone", [](const loopback::Request&, loopback::Response& res) {
        res.status = 404;
        res.set_content("<b>still here</b>", "text/html");
    });
    env.Serve();
    EXPECT_EQ(Fetch(L"site.test", L"/gone", "<b>", "</b>"), "still here");
}

TEST(Getscan, LongResultsAreLoggedInPieces) {
    WebTestEnv env;
    std::string exact(1984, 'e');
    std::string longer(1985, 'l');
    env.server.server.Get("/v", [&](const loopback::Request& req, loopback::Response& res) {
        res.set_content("[" + (req.has_param("long") ? longer : exact) + "]", "text/html");
    });
    env.Serve();
    EXPECT_EQ(Fetch(L"site.test", L"/v", "[", "]"), exact);
    EXPECT_TRUE(env.Logged("Scan returned (" + exact + ")"));
    EXPECT_EQ(Fetch(L"site.test", L"/v?long=1", "[", "]"), longer);
    EXPECT_TRUE(env.Logged("Scan returned:\r\n"));
    EXPECT_TRUE(env.Logged("[text] " + std::string(70, 'l') + "  [/text]"));
}

// The box of a read that failed because the server closed too early.
std::string CutBox(const std::string& path) {
    return "WinInet error:\n   Code (12030)\n   Connection aborted\n____________________\n\nsite.test\n" + path;
}

TEST(Getscan, FailuresAreReported) {
    struct Case {
        const char* name;
        const wchar_t* server;
        const wchar_t* path;
        std::string box;   // empty: none
        std::string line;  // in the log
        // 45 s -> 225 ms; the platform's own limit stays 600 ms
        double scale = 0.005;
    } cases[] = {
        {"response stalls", L"site.test", L"/stall-response", TimeoutBox("site.test"),
         "ERROR - Response timed out.\r\n"},
        // The read's wait must begin within the 15 s that the page's 60 s in all leave it: 750 ms here.
        {"body stalls", L"site.test", L"/stall-body", TimeoutBox("site.test"), "ERROR - Read timed out.\r\n", 0.05},
        {"body cut short at once", L"site.test", L"/cut", CutBox("/cut"), "Code (12030)"},
        {"body cut short later", L"site.test", L"/cut-late", CutBox("/cut-late"), "Code (12030)"},
        {"refused", L"closed.test", L"/x",
         "WinInet error:\n   Code (12029)\n   Cannot connect\n____________________\n\nclosed.test\n/x",
         "Code (12029)"},
        {"unknown name", L"nosuch.invalid", L"/x",
         "WinInet error:\n   Code (12007)\n   Name not resolved\n____________________\n\nnosuch.invalid\n/x",
         "Code (12007)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebTestEnv env;
        CeSeamSetWaitScale(c.scale);
        env.server.server.Get("/stall-response", [&](const loopback::Request&, loopback::Response& res) {
            env.server.Stall();
            res.set_content("late", "text/html");
        });
        env.server.server.Get("/stall-body", [&](const loopback::Request&, loopback::Response& res) {
            res.set_chunked_content_provider("text/html", [&, step = 0](size_t, loopback::DataSink& sink) mutable {
                if (step++ == 0) {
                    sink.write("no markers yet", 14);
                } else {
                    env.server.Stall();
                    sink.done();
                }
                return true;
            });
        });
        // 14 of 100 announced bytes, then the connection closes.
        for (const char* cut : {"/cut", "/cut-late"}) {
            const bool late = cut[4] != '\0';
            env.server.server.Get(cut, [late](const loopback::Request&, loopback::Response& res) {
                res.set_content_provider(100, "text/html", [late](size_t, size_t, loopback::DataSink& sink) {
                    sink.write("<a>cut here</a", 14);
                    if (late) std::this_thread::sleep_for(50ms);
                    return false;
                });
            });
        }
        env.server.Start();
        WriteHostTable(env.device, HostLine(env.server.port(), "site.test") + HostLine(ClosedPort(), "closed.test"));
        EXPECT_EQ(Fetch(c.server, c.path, "<a>", "</a>"), "<null>");
        EXPECT_EQ(env.Boxes(), std::vector<std::string>{c.box});
        EXPECT_TRUE(env.Logged(c.line)) << env.Log();
    }
}

// A page that trickles in never makes a wait run out; the fetch as a whole
// ends at its limit (60 s, 600 ms here) with the time-out box.
TEST(Getscan, ATricklingPageEndsAtTheLimit) {
    struct Case {
        const char* name;
        size_t markerAt;    // the byte after which the marked piece comes, npos for never
        std::string found;  // "<null>" for nothing
        std::string box;    // empty: none
    } cases[] = {
        {"marker early", 8, "id", ""},
        {"no marker", std::string::npos, "<null>", TimeoutBox("site.test")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebTestEnv env;
        CeSeamSetWaitScale(0.01);
        // A byte every 5 ms for 20 s at most: each read is answered long before its wait ends.
        env.server.server.Get("/trickle", [&](const loopback::Request&, loopback::Response& res) {
            res.set_chunked_content_provider("text/html", [&, sent = size_t{0}](size_t, loopback::DataSink& sink) mutable {
                if (sent == c.markerAt) {
                    sink.write("<a>id</a>", 9);
                } else if (sent == 4000) {
                    sink.done();
                    return true;
                } else {
                    std::this_thread::sleep_for(5ms);
                    sink.write("x", 1);
                }
                ++sent;
                return true;
            });
        });
        env.Serve();
        EXPECT_EQ(Fetch(L"site.test", L"/trickle", "<a>", "</a>"), c.found);
        EXPECT_EQ(env.Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        EXPECT_EQ(env.Logged("ERROR - Page not read within 60000 ms"), !c.box.empty()) << env.Log();
    }
}

TEST(Getscan, PlatformFailuresAreSystemReports) {
    struct Case {
        const char* call;
        const char* line;
    } cases[] = {
        {"InternetOpenW", "ERROR - InternetOpen failed, errno [8]"},
        {"InternetSetStatusCallbackW", "ERROR - InternetSetStatusCallback failed, errno [8]"},
        {"InternetConnectW", "ERROR - InternetConnect failed, errno [8]"},
        {"HttpOpenRequestW", "ERROR - HttpOpenRequest failed, errno [8]"},
        {"HttpSendRequestW", "ERROR - HttpSendRequest failed, errno [8]"},
        {"InternetReadFileExA", "ERROR - InternetReadFileEx failed, errno [8]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        WebTestEnv env;
        env.server.server.Get("/v", [](const loopback::Request&, loopback::Response& res) { res.set_content("x", "text/html"); });
        env.Serve();
        CeSeamReset();
        CeSeamFail(c.call, 8, 0, 1);
        EXPECT_EQ(Fetch(L"site.test", L"/v", "<a>", "</a>"), "<null>");
        EXPECT_TRUE(env.Logged(c.line)) << env.Log();
        EXPECT_EQ(env.Boxes(), std::vector<std::string>{});
    }
}
