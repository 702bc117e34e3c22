// Servers that misbehave on purpose, met through the whole chain: the
// installed helper in the browser, a tap on a YouTube link answered "Play
// video", the page fetched and resolved, and the player started on the
// stream. Each row is one browser run on a fresh device.
#include <ce/tlhelp32.h>
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "loopback_http.h"
#include "param_name.h"
#include "run_program.h"
#include "site_simulator.h"
#include "temp_device.h"
#include "terminal_session.h"
#include "wait_for.h"

namespace {

using namespace std::chrono_literals;
using ombrix::test::RunProgram;
using ombrix::test::WaitFor;

// The helper's bound on the page text it gathers.
constexpr size_t kPageLimit = 64 * 1024 * 1024;
constexpr const char* kPlaylist = "\\Program Files\\TCPMP\\video.m3u";
constexpr const char* kPlayerLog = "\\Program Files\\TCPMP\\player.log";
constexpr const char* kDiag = "\\Program Files\\TCPMP\\diag.txt";
constexpr const char* kNotValidBox = "This video link is not valid.";

std::string Arguments(const std::string& id) { return "swfArgs = {video_id:'" + id + "', t:'T'};"; }

// A page of `size` bytes of filler, with the player arguments of `id` from `markerAt` on (none when npos).
std::string FilledPage(size_t size, size_t markerAt, const std::string& id) {
    std::string page(size, 'x');
    if (markerAt != std::string::npos) page.replace(markerAt, Arguments(id).size(), Arguments(id));
    return page;
}

// The watch pages, redirects and streams of every row; it records what it was asked.
class HostileSite {
public:
    HostileSite() {
        // Stalled streams hold a worker each; old faults left thirty of them.
        server_.set_thread_pool_size(64);
        // A slow reader (a sanitizer build on a busy machine) must not have a big page cut short by our side.
        server_.set_write_timeout(120, 0);
        server_.set_pre_routing_handler([this](const loopback::Request& req, loopback::Response&) {
            std::lock_guard hold(lock_);
            asked_.push_back(req.get_header_value("Host") + " " + req.target);
            return loopback::Server::HandlerResponse::Unhandled;
        });
        server_.Get("/watch", [this](const loopback::Request& req, loopback::Response& res) { Watch(req, res); });
        server_.Get("/get_video", [this](const loopback::Request& req, loopback::Response& res) {
            const std::string id = req.get_param_value("video_id");
            if (id == "late") {
                // No answer until the test ends: the load waits on.
                std::unique_lock hold(lock_);
                released_.wait(hold, [this] { return stopping_; });
                res.status = 503;
            } else if (id == "rel") {
                res.set_redirect("media/hop");
            } else if (id == "login") {
                res.set_redirect("http://user:secret@cdn.test/net/clip.flv");
            } else if (id == "script") {
                res.set_redirect("javascript:alert(1)");
            } else if (id == "net") {
                res.set_redirect("//cdn.test/net/../net/clip.flv");
            } else if (id == "\xff" "id") {
                res.set_redirect("/streams/bytes.flv");
            } else {
                res.set_redirect("/streams/" + id + ".flv");
            }
        });
        server_.Get("/media/hop", [](const loopback::Request&, loopback::Response& res) { res.set_redirect("v/clip.flv"); });
        server_.Get("/media/v/clip.flv", [](const loopback::Request&, loopback::Response& res) {
            res.set_content(ombrix::sim::SiteSimulator::Flv(), "video/x-flv");
        });
        server_.Get("/net/clip.flv", [](const loopback::Request& req, loopback::Response& res) {
            if (req.get_header_value("Host") != "cdn.test") {
                res.status = 404;
                return;
            }
            res.set_content(ombrix::sim::SiteSimulator::Flv(), "video/x-flv");
        });
        server_.Get(R"(/streams/((tap|many)\d+)\.flv)", [this](const loopback::Request&, loopback::Response& res) {
            // The header, then nothing: the player keeps waiting, and running.
            res.set_chunked_content_provider("video/x-flv", [this, step = 0](size_t, loopback::DataSink& sink) mutable {
                if (step++ == 0) {
                    const std::string& flv = ombrix::sim::SiteSimulator::Flv();
                    return sink.write(flv.data(), 13);
                }
                std::unique_lock hold(lock_);
                released_.wait_for(hold, 100ms, [this] { return stopping_; });
                return !stopping_ && sink.is_writable();
            });
        });
        server_.Get(R"(/streams/[^/]+\.flv)", [](const loopback::Request&, loopback::Response& res) {
            res.set_content(ombrix::sim::SiteSimulator::Flv(), "video/x-flv");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~HostileSite() {
        {
            std::lock_guard hold(lock_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::vector<std::string> Asked() {
        std::lock_guard hold(lock_);
        return asked_;
    }
    bool WasAsked(const std::string& line) {
        for (const std::string& asked : Asked()) {
            if (asked == line) return true;
        }
        return false;
    }

private:
    void Watch(const loopback::Request& req, loopback::Response& res) {
        const std::string v = req.get_param_value("v");
        if (v == "endless") {
            res.set_chunked_content_provider("text/html", [](size_t, loopback::DataSink& sink) {
                static const std::string block(256 * 1024, 'x');
                return sink.write(block.data(), block.size());
            });
        } else if (v == "over") {
            res.set_content(FilledPage(kPageLimit + 1024 * 1024, std::string::npos, v), "text/html");
        } else if (v == "overmarker") {
            res.set_content(FilledPage(kPageLimit + 1024 * 1024, kPageLimit + 1000, v), "text/html");
        } else if (v == "big") {
            const size_t size = 50 * 1000 * 1000;
            res.set_content(FilledPage(size, size - Arguments(v).size(), v), "text/html");
        } else if (v.rfind("split", 0) == 0) {
            // The arguments' first byte comes at 6, split at split-N: every
            // marker byte starts the second send once.
            const std::string page = "<html>" + Arguments(v) + "</html>";
            const size_t at = std::stoul(v.substr(5)) + 6;
            res.set_chunked_content_provider("text/html", [page, at, step = 0](size_t, loopback::DataSink& sink) mutable {
                if (step++ == 0) return sink.write(page.data(), at);
                std::this_thread::sleep_for(30ms);  // the client reads the first send alone
                sink.write(page.data() + at, page.size() - at);
                sink.done();
                return true;
            });
        } else if (v == "cut") {
            res.set_content_provider(4000, "text/html", [](size_t, size_t, loopback::DataSink& sink) {
                const std::string part = "<html>" + Arguments("cut").substr(0, 20);
                sink.write(part.data(), part.size());
                return false;  // the connection closes, 3974 bytes short
            });
        } else if (v == "trickle" || v == "late") {
            // A byte every 10 ms ("trickle", never the arguments) or every 100 ms
            // with the arguments after 40 of them ("late", 4 s): no read waits long.
            const bool late = v == "late";
            res.set_chunked_content_provider("text/html", [this, late, v, sent = 0](size_t, loopback::DataSink& sink) mutable {
                if (late && sent == 40) {
                    const std::string page = "<html>" + Arguments(v) + "</html>";
                    sink.write(page.data(), page.size());
                    sink.done();
                    return true;
                }
                std::unique_lock hold(lock_);
                released_.wait_for(hold, late ? 100ms : 10ms, [this] { return stopping_; });
                ++sent;
                return !stopping_ && sink.write("x", 1);
            });
        } else if (v == "bytes") {
            res.set_content("<html>" + Arguments("\xff" "id") + "</html>", "text/html");
        } else {
            // Earlier taps are answered later, so that their loads finish last.
            if (v.rfind("tap", 0) == 0) std::this_thread::sleep_for((31 - std::stoi(v.substr(3))) * 10ms);
            res.set_content("<html>" + Arguments(v) + "</html>", "text/html");
        }
    }

    loopback::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex lock_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::vector<std::string> asked_;
};

// Player processes running on this test's device.
int RunningPlayers() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int players = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (std::wcsstr(entry.szExeFile, L"player.exe")) ++players;
    }
    CloseToolhelp32Snapshot(snapshot);
    return players;
}

struct Row {
    const char* name;
    std::vector<std::string> ids;      // the watch links tapped, in order
    const char* waitScale;             // OMBRIX_WAIT_SCALE for the browser, "" for none
    std::string played;                // the stream the playlist and the one running player hold, "" for none
    std::vector<std::string> asked;    // requests the site must have seen ("HOST TARGET")
    std::string box;                   // a box text that must have come up, "" for none
    std::string logged;                // a diagnostic line that must be there
    std::string browserSaid;           // on the browser's standard error
    const char* answer = "9001";       // the menu answer for every tap
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::vector<std::string> SplitIds() {
    std::vector<std::string> ids;
    for (size_t at = 0; at <= Arguments("split00").size(); ++at) ids.push_back("split" + std::string(at < 10 ? "0" : "") + std::to_string(at));
    return ids;
}

std::vector<std::string> SplitRequests() {
    std::vector<std::string> asked;
    for (const std::string& id : SplitIds()) asked.push_back("www.youtube.com /get_video?video_id=" + id + "&t=T");
    return asked;
}

std::vector<std::string> Taps() {
    std::vector<std::string> ids;
    for (int tap = 1; tap <= 30; ++tap) ids.push_back("tap" + std::to_string(tap));
    return ids;
}

const std::string kLimitLine = "ERROR - page larger than " + std::to_string(kPageLimit) + " bytes, reading stopped";

// The big pages take their time in a sanitizer build on a busy machine: the
// browser's 60 s wait for its helpers' threads, like every other wait, is
// stretched rather than let cut a slow load off.
constexpr const char* kSlowScale = "4";

const Row kRows[] = {
    {"endless body", {"endless"}, kSlowScale, "", {}, kNotValidBox, kLimitLine, ""},
    {"past the limit", {"over"}, kSlowScale, "", {}, kNotValidBox, kLimitLine, ""},
    {"marker past the limit", {"overmarker"}, kSlowScale, "", {}, kNotValidBox, kLimitLine, ""},
    {"50 MB, marker at the end", {"big"}, kSlowScale, "http://www.youtube.com/streams/big.flv", {}, "", "", ""},
    {"marker split at every byte", SplitIds(), "", "http://www.youtube.com/streams/split" + SplitIds().back().substr(5) + ".flv",
     SplitRequests(), "", "", ""},
    {"body cut short", {"cut"}, "", "", {}, "WinInet error:\n   Code (12030)\n   Connection aborted", "Code (12030)", ""},
    {"relative Location", {"rel"}, "", "http://www.youtube.com/media/v/clip.flv",
     {"www.youtube.com /media/hop", "www.youtube.com /media/v/clip.flv"}, "", "", ""},
    {"network-path Location", {"net"}, "", "http://cdn.test/net/clip.flv", {"cdn.test /net/clip.flv"}, "", "", ""},
    {"login in the Location", {"login"}, "", "http://cdn.test/net/clip.flv", {"cdn.test /net/clip.flv"}, "", "", ""},
    {"script Location", {"script"}, "", "", {}, "", "ERROR - query location of scheme javascript not followed", ""},
    {"id bytes kept", {"bytes"}, "", "http://www.youtube.com/streams/bytes.flv",
     {"www.youtube.com /get_video?video_id=%FFid&t=T"}, "", "", ""},
    // The page comes at 40 s, then the redirect waits its 45 s: past the browser's 60 s wait for its helpers.
    {"worker outlives the browser", {"late"}, "0.1", "", {}, "", "", "helper threads still running"},
    // A page that never ends, and never shows its markers, holds a "Save video" tap for 60 s and no longer.
    {"Save on a trickling page", {"trickle"}, "0.01", "", {}, "Server timed out:\nwww.youtube.com",
     "ERROR - Page not read within 60000 ms", "", "9002"},
    {"thirty quick taps", Taps(), "", "http://www.youtube.com/streams/tap30.flv", {}, "", "", ""},
};

class HostileDevice : public testing::Test {
protected:
    void SetUp() override {
        auto install = RunProgram({OMBRIX_INSTALL});
        ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
        device_.writeFile("\\Windows\\hosts",
                          "127.0.0.1:" + std::to_string(site_.port()) + " www.youtube.com cdn.test\n");
    }

    ombrix::test::TempDevice device_;
    HostileSite site_;
};

class HostileServer : public HostileDevice, public testing::WithParamInterface<Row> {};

// Eight browsers of one device, each tapping "Play video" at the same time:
// every tap stops the player before it and starts its own as one step, so
// one player is left, whichever tap came last.
TEST_F(HostileDevice, EightBrowsersAtOnceLeaveOnePlayer) {
    constexpr int kBrowsers = 8;
    // Three rounds, each after the players the one before left: an unguarded
    // hand-off leaves more than one in most rounds, not in every one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::thread> browsers;
        std::vector<int> exitCodes(kBrowsers, -1);
        for (int browser = 0; browser < kBrowsers; ++browser) {
            browsers.emplace_back([&, browser] {
                const std::string link = "http://www.youtube.com/watch?v=many" + std::to_string(round * kBrowsers + browser);
                exitCodes[browser] = RunProgram({IEXPLORE, link}, {"OMBRIX_MENU_ANSWERS=9001"}, {}, 120).exitCode;
            });
        }
        for (std::thread& browser : browsers) browser.join();
        EXPECT_EQ(exitCodes, std::vector<int>(kBrowsers, 0));
        EXPECT_EQ(RunningPlayers(), 1);
    }
}

// A full device: installed on a small file system of the test's own mount
// namespace, then filled to the last byte. A "Save video" tap still gets its
// menu and is saved, never played.
TEST_F(HostileDevice, AFullDeviceStillAsksAndSaves) {
    const std::string ui = testing::TempDir() + "ombrix-full-device-ui.log";
    std::remove(ui.c_str());
    const std::string script =
        "mount -t tmpfs -o size=64m ombrix-full \"$1\" || exit 77; "
        "\"$2\" > /dev/null || exit 91; "
        "echo \"127.0.0.1:$4 www.youtube.com\" > \"$1/Windows/hosts\"; "
        "dd if=/dev/zero of=\"$1/filler\" bs=65536 2>/dev/null; dd if=/dev/zero of=\"$1/filler2\" bs=512 2>/dev/null; "
        "if printf probe > \"$1/probe\" 2>/dev/null; then exit 90; fi; "
        "OMBRIX_UI_LOG=\"$5\" OMBRIX_MENU_ANSWERS=9002 \"$3\" http://www.youtube.com/watch?v=full > /dev/null 2>&1; "
        "if [ -e \"$1/Program Files/TCPMP/video.m3u\" ]; then exit 92; fi";
    const std::string command = "unshare -Urm sh -c '" + script + "' sh '" + device_.root() + "' '" OMBRIX_INSTALL
                                "' '" IEXPLORE "' " + std::to_string(site_.port()) + " '" + ui + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "90: the device did not fill, 91: no install, 92: a playlist was written";
    std::ifstream in(ui);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("\"kind\":\"menu\""), std::string::npos) << said;
    EXPECT_EQ(said.find("Failed to find PIE"), std::string::npos) << said;
    EXPECT_TRUE(site_.WasAsked("www.youtube.com /get_video?video_id=full&t=T"));
    EXPECT_EQ(RunningPlayers(), 0);
    std::remove(ui.c_str());
}

// Ctrl-C still ends the browser while its thread waits for a "Save video" load.
// A Save holds the browser's thread until its worker ends: Ctrl-C must
// still stop the request under way and give the prompt back, and a second
// Ctrl-C must still close the browser.
TEST_F(HostileDevice, CtrlCStopsASaveThatWaitsAndASecondClosesTheBrowser) {
    ombrix::test::TerminalSession browser({IEXPLORE, "--terminal", "http://www.youtube.com/watch?v=trickle"});
    ASSERT_TRUE(browser.awaitText("Choose an item number")) << browser.screen();
    browser.type("2\n");
    ASSERT_TRUE(WaitFor([&] { return site_.WasAsked("www.youtube.com /watch?v=trickle"); }));
    browser.type("\x03");
    ASSERT_TRUE(browser.awaitText("Ctrl-C: stopping the helper's request to www.youtube.com")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("(press Enter)")) << browser.screen();
    browser.type("\n");
    ASSERT_TRUE(browser.awaitText("iexplore> ")) << browser.screen();
    browser.type("\x03");
    EXPECT_TRUE(browser.awaitText("Ctrl-C: closing the browser")) << browser.screen();
    EXPECT_EQ(browser.exitCode(), 130);
}

TEST_P(HostileServer, EndsCleanlyWithTheLatestTapsStreamOrABox) {
    const Row& row = GetParam();
    std::vector<std::string> argv{IEXPLORE};
    std::string answers;
    for (const std::string& id : row.ids) {
        argv.push_back("http://www.youtube.com/watch?v=" + id);
        answers += (answers.empty() ? "" : ",") + std::string(row.answer);
    }
    std::vector<std::string> env{"OMBRIX_UI_LOG=" + device_.root() + "/ui.log", "OMBRIX_MENU_ANSWERS=" + answers};
    if (*row.waitScale) env.push_back(std::string("OMBRIX_WAIT_SCALE=") + row.waitScale);
    const auto browser = RunProgram(argv, env, {}, 280);
    ASSERT_EQ(browser.exitCode, 0) << browser.err;
    EXPECT_NE(browser.err.find(row.browserSaid), std::string::npos) << browser.err;

    const std::string ui = device_.readFile("\\ui.log");
    if (row.box.empty()) {
        EXPECT_EQ(ui.find("\"kind\":\"box\""), std::string::npos) << ui;
    } else {
        // The UI log is JSON: a line break in the box reads "\n" there.
        std::string escaped;
        for (char c : row.box) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        EXPECT_NE(ui.find(escaped), std::string::npos) << ui;
    }
    EXPECT_NE(device_.readFile(kDiag).find(row.logged), std::string::npos);
    for (const std::string& asked : row.asked) EXPECT_TRUE(site_.WasAsked(asked)) << asked;

    if (row.played.empty()) {
        EXPECT_FALSE(device_.exists(kPlaylist));
        EXPECT_EQ(RunningPlayers(), 0);
        return;
    }
    EXPECT_NE(device_.readFile(kPlaylist).find("\n" + row.played + "\n"), std::string::npos)
        << device_.readFile(kPlaylist);
    const std::string host = row.played.substr(7, row.played.find('/', 7) - 7);
    const std::string target = row.played.substr(7 + host.size());
    EXPECT_TRUE(WaitFor([&] { return site_.WasAsked(host + " " + target); })) << "the player never asked for " << row.played;
    if (target.rfind("/streams/tap", 0) == 0) {
        // Stalled streams keep every player that was started running.
        EXPECT_EQ(RunningPlayers(), 1);
    } else {
        EXPECT_TRUE(WaitFor([&] { return device_.readFile(kPlayerLog).find("play: stream video") != std::string::npos; }))
            << device_.readFile(kPlayerLog);
    }
}

std::string RowName(const testing::TestParamInfo<Row>& info) { return ombrix::test::ParamName(info.param.name); }

INSTANTIATE_TEST_SUITE_P(Rows, HostileServer, testing::ValuesIn(kRows), RowName);

}  // namespace
