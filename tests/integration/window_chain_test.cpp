// The browser window on an X server of its own: the installed product in
// iexplore's desktop form against the site simulator. Links are tapped by
// a script call of the engine ("javascript:" addresses), menus answered
// through OMBRIX_MENU_ANSWERS, boxes closed by synthesised key presses.
#include "installed_device.h"
#include "loopback_http.h"
#include "wait_for.h"
#include "text_match.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using ombrix::test::InstalledDevice;
using ombrix::test::RunProgram;
using ombrix::test::WaitFor;

const std::string kStartPage = "http://www.ombrix-demo.test/";

// The engine's script call that taps a link to `address` on the page shown.
std::string Tap(const std::string& address) {
    return "javascript:var a=document.createElement('a');a.href='" + address +
           "';document.body.appendChild(a);a.click();";
}

// iexplore --window as a running process; its report lines go to a file.
class BrowserWindow {
public:
    BrowserWindow(const InstalledDevice& device, const std::vector<std::string>& addresses, const std::string& answers)
        : device_(device), outPath_(device.device.root() + "/iexplore.out") {
        std::vector<std::string> args = {IEXPLORE, "--window"};
        args.insert(args.end(), addresses.begin(), addresses.end());
        // LeakSanitizer's tracer crashes on the page engine's threads at exit,
        // so a sanitised browser window is checked for errors, not for leaks.
        std::vector<std::string> env = {"OMBRIX_UI_LOG=" + device.uiLog(),
                                        "OMBRIX_MENU_ANSWERS=" + answers,
                                        "WEBKIT_DISABLE_COMPOSITING_MODE=1",
                                        "LIBGL_ALWAYS_SOFTWARE=1",
                                        "NO_AT_BRIDGE=1",
                                        "ASAN_OPTIONS=detect_leaks=0",
                                        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=" +
                                            std::string(OMBRIX_SOURCE_DIR) + "/tests/ubsan_window.supp"};
        for (char** at = environ; *at; ++at) {
            std::string entry = *at;
            bool overridden = false;
            for (const std::string& own : env)
                overridden = overridden || entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
            if (!overridden) env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, (outPath_ + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&pid_, IEXPLORE, &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~BrowserWindow() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    std::string Out() const { return Read(outPath_); }
    std::string Err() const { return Read(outPath_ + ".err"); }
    // Waits for a report line that starts with `prefix`.
    bool WaitForLine(const std::string& prefix, int seconds = 120) const {
        return WaitFor([&] { return ("\n" + Out()).find("\n" + prefix) != std::string::npos; }, seconds);
    }
    // Asks the browser to end, as closing its window does; its exit code.
    int Close() {
        kill(pid_, SIGTERM);
        int status = 0;
        bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 90);
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    const InstalledDevice& device_;
    std::string outPath_;
    pid_t pid_ = -1;
};

// The X window whose title is exactly `title`, or "" when there is none.
std::string WindowTitled(const std::string& title) {
    auto found = RunProgram({"/usr/bin/xdotool", "search", "--name", "^" + title + "$"});
    return found.out.substr(0, found.out.find('\n'));
}

// Where an X window is on the screen.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry GeometryOf(const std::string& window) {
    auto shell = RunProgram({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window});
    Geometry at;
    for (auto [name, field] : {std::pair{"X", &at.x}, {"Y", &at.y}, {"WIDTH", &at.width}, {"HEIGHT", &at.height}})
        if (const auto value = ombrix::test::SearchText(shell.out, std::string("(^|\n)") + name + "=(-?[0-9]+)");
            !value.empty())
            *field = std::stoi(value[2]);
    return at;
}

// A stream server whose answer stops after its first `held` bytes until the
// test lets it go on, so that a download can be watched while it runs.
class HeldStream {
public:
    HeldStream(std::string body, size_t held) : body_(std::move(body)), held_(held) {
        server_.Get(".*", [this](const loopback::Request&, loopback::Response& res) {
            res.set_content_provider(body_.size(), "video/x-flv",
                                     [this](size_t offset, size_t, loopback::DataSink& sink) {
                                         std::unique_lock<std::mutex> hold(lock_);
                                         if (offset >= held_) go_.wait(hold, [&] { return released_ || cut_; });
                                         if (cut_) return false;
                                         size_t end = offset < held_ ? std::min(held_, body_.size()) : body_.size();
                                         size_t piece = std::min<size_t>(16 * 1024, end - offset);
                                         return sink.write(body_.data() + offset, piece);
                                     });
        });
        int port = server_.bind_to_any_port("127.0.0.1");
        address_ = "127.0.0.1:" + std::to_string(port);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~HeldStream() {
        Cut();
        server_.stop();
        thread_.join();
    }
    // Sends `host` of the device to this server, ahead of the simulator.
    void Serve(const ombrix::test::TempDevice& device, const std::string& host) const {
        std::string hosts = device.readFile("\\Windows\\hosts");
        device.writeFile("\\Windows\\hosts", address_ + " " + host + "\n" + hosts);
    }
    void Release() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            released_ = true;
        }
        go_.notify_all();
    }
    // Drops the connection where the answer is held.
    void Cut() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            cut_ = true;
        }
        go_.notify_all();
    }
    const std::string& Body() const { return body_; }

private:
    std::string body_;
    size_t held_;
    std::mutex lock_;
    std::condition_variable go_;
    bool released_ = false;
    bool cut_ = false;
    loopback::Server server_;
    std::string address_;
    std::thread thread_;
};

// A megabyte that the stream server holds back after its first half.
std::string Megabyte() {
    std::string body(1024 * 1024, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    return body;
}

// The names in a folder of the device.
std::vector<std::string> FilesIn(const ombrix::test::TempDevice& device, const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(device.hostPath(folder)))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The download bar's records in the UI log that say `text`.
bool ProgressShows(const InstalledDevice& device, const std::string& text) {
    std::string ui = device.ui();
    return ui.find("\"kind\":\"progress\"") != std::string::npos && ui.find(text) != std::string::npos;
}

class WindowChain : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(installed_.installResult.exitCode, 0) << installed_.installResult.err; }
    InstalledDevice installed_;
};

TEST_F(WindowChain, StartPageRendersAndAPlainLinkNavigates) {
    BrowserWindow browser(installed_, {kStartPage, Tap(kStartPage + "?again")}, "");
    ASSERT_TRUE(browser.WaitForLine("loaded " + kStartPage + " (200)")) << browser.Out() << browser.Err();
    // The page's title becomes the window's.
    std::string window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowTitled("Ombrix demo")).empty(); }, 60)) << browser.Err();
    ASSERT_TRUE(browser.WaitForLine("loaded " + kStartPage + "?again (200)")) << browser.Out() << browser.Err();
    std::string shot = installed_.device.root() + "/window.png";
    ASSERT_EQ(RunProgram({"/usr/bin/import", "-window", window, shot}).exitCode, 0);
    auto colours = RunProgram({"/usr/bin/convert", shot, "-format", "%k", "info:"});
    EXPECT_GT(std::stoi("0" + colours.out), 50) << "the window looks blank: " << shot;
    EXPECT_EQ(browser.Close(), 0) << browser.Err();
    EXPECT_EQ(browser.Out(), "navigate " + kStartPage + "\nloaded " + kStartPage + " (200)\nnavigate " + kStartPage +
                                 "?again\nloaded " + kStartPage + "?again (200)\n");
    // Every request went through the device's host table: the simulator saw them all.
    auto requests = installed_.simulator.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "www.ombrix-demo.test /?again"), 1);
    EXPECT_EQ(installed_.ui(), "");
}

TEST_F(WindowChain, TappedVideoLinkOpensTheMenuAndPlayVideoStartsThePlayer) {
    const std::string link = "http://www.youtube.com/watch?v=dQw4w9WgXcQ";
    // A clip with pictures, so that the player opens its window.
    std::string clip = installed_.device.root() + "/clip.flv";
    ASSERT_EQ(RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t",
                          "1", "-c:v", "flv", "-f", "flv", clip})
                  .exitCode,
              0);
    HeldStream clipServer(installed_.device.readFile("\\clip.flv"), std::string::npos);
    clipServer.Serve(installed_.device, "v7.cache.youtube.com");
    BrowserWindow browser(installed_, {kStartPage, Tap(link)}, "9001");
    ASSERT_TRUE(browser.WaitForLine("cancelled " + link)) << browser.Out() << browser.Err();
    // The player's window opened beside the browser's, on the screen (1024x768), over none of the page.
    std::string player;
    ASSERT_TRUE(WaitFor([&] { return !(player = WindowTitled("TCPMP")).empty(); }, 120))
        << installed_.device.readFile(InstalledDevice::kPlayerLog);
    std::string window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowTitled("Ombrix demo")).empty(); }, 60)) << browser.Err();
    Geometry page = GeometryOf(window), video = GeometryOf(player);
    ASSERT_GT(page.width, 0);
    ASSERT_GT(video.width, 0);
    bool apart = video.x >= page.x + page.width || video.x + video.width <= page.x ||
                 video.y >= page.y + page.height || video.y + video.height <= page.y;
    EXPECT_TRUE(apart) << "browser " << page.x << "," << page.y << " " << page.width << "x" << page.height
                       << ", player " << video.x << "," << video.y << " " << video.width << "x" << video.height;
    EXPECT_TRUE(video.x >= 0 && video.y >= 0 && video.x + video.width <= 1024 && video.y + video.height <= 768)
        << video.x << "," << video.y << " " << video.width << "x" << video.height;
    // The whole clip was played (it lasts a second).
    std::string played;
    EXPECT_TRUE(WaitFor(
        [&] {
            played = installed_.device.readFile(InstalledDevice::kPlayerLog);
            return played.find("play: read") != std::string::npos;
        },
        120))
        << played;
    EXPECT_EQ(browser.Close(), 0) << browser.Err();
    // The engine never went to the video page.
    const std::string stream = "http://v7.cache.youtube.com/get_video?video_id=dQw4w9WgXcQ";
    EXPECT_EQ(browser.Out().rfind("navigate " + kStartPage + "\nloaded " + kStartPage + " (200)\nmenu: Play video\ncancelled " +
                                      link + "\nplaying " + stream + " in player.exe (pid ",
                                  0),
              0u)
        << browser.Out();
    EXPECT_EQ(browser.Out().find("loaded http://www.youtube.com"), std::string::npos) << browser.Out();
    std::string ui = installed_.ui();
    EXPECT_NE(ui.find("{\"kind\":\"menu\",\"x\":20,\"y\":60,"), std::string::npos) << ui;
    EXPECT_NE(ui.find("\"answer\":9001}"), std::string::npos) << ui;
    EXPECT_EQ(ui.find("\"kind\":\"box\""), std::string::npos) << ui;
}

TEST_F(WindowChain, SaveVideoDownloadsIntoMyDocuments) {
    const std::string link = "http://www.youtube.com/watch?v=dQw4w9WgXcQ";
    const std::string stream = "http://v7.cache.youtube.com/get_video?video_id=dQw4w9WgXcQ";
    BrowserWindow browser(installed_, {kStartPage, Tap(link)}, "9002");
    ASSERT_TRUE(browser.WaitForLine("saved ")) << browser.Out() << browser.Err();
    EXPECT_EQ(browser.Close(), 0) << browser.Err();
    std::string saved = "\\My Documents\\get_video";
    std::string clip = ombrix::sim::SiteSimulator::Flv();
    EXPECT_EQ(browser.Out(), "navigate " + kStartPage + "\nloaded " + kStartPage + " (200)\nmenu: Save video\ncancelled " +
                                 link + "\nnavigate " + stream + "\ndownloading " + stream + " into " + saved +
                                 "\nsaved " + saved + " (" + std::to_string(clip.size()) + " bytes)\n");
    EXPECT_EQ(installed_.device.readFile(saved), clip);
    EXPECT_FALSE(installed_.device.exists(InstalledDevice::kPlaylist));
}

// "Save video" keeps the browser's thread waiting for the worker, which
// shows an error box meanwhile: the box goes up over the page, a key press
// closes it, and the browser goes on.
TEST_F(WindowChain, ErrorBoxForAPageWithoutItsMarkersWhileTheBrowserWaits) {
    const std::string link = "http://www.youtube.com/watch?v=noargs";
    BrowserWindow browser(installed_, {kStartPage, Tap(link)}, "9002");
    ASSERT_TRUE(WaitFor([&] { return installed_.ui().find("\"kind\":\"box\"") != std::string::npos; }, 120))
        << browser.Out() << browser.Err();
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = WindowTitled("Ombrix")).empty(); }, 60));
    EXPECT_EQ(browser.Out().find("cancelled"), std::string::npos) << "the browser went on before the box closed";
    std::string shot = installed_.device.root() + "/box.png";
    RunProgram({"/usr/bin/import", "-window", "root", shot});
    // A key press that comes before the box has the focus is lost: press until it is gone.
    EXPECT_TRUE(WaitFor([&] {
        RunProgram({"/usr/bin/xdotool", "windowfocus", "--sync", box, "key", "Return"});
        return WindowTitled("Ombrix").empty();
    }));
    ASSERT_TRUE(browser.WaitForLine("cancelled " + link)) << browser.Out() << browser.Err();
    EXPECT_EQ(browser.Close(), 0) << browser.Err();
    EXPECT_EQ(browser.Out().find("downloading"), std::string::npos) << browser.Out();
}

// A slow stream: the bar shows bytes, percent and rate while the server
// holds back the second half, and the download ends once it comes.
TEST_F(WindowChain, SaveVideoShowsTheProgressOfASlowStream) {
    const std::string link = "http://www.youtube.com/watch?v=dQw4w9WgXcQ";
    HeldStream stream(Megabyte(), 512 * 1024);
    stream.Serve(installed_.device, "v7.cache.youtube.com");
    BrowserWindow browser(installed_, {kStartPage, Tap(link)}, "9002");
    const std::string half = "\"done\":524288,\"total\":1048576,";
    ASSERT_TRUE(WaitFor([&] { return ProgressShows(installed_, half); }, 120)) << browser.Out() << browser.Err();
    std::string ui = installed_.ui();
    const auto shown = ombrix::test::SearchText(ui, half + "\"text\":\"([^\"]*)\"");
    ASSERT_FALSE(shown.empty()) << ui;
    const std::string bar = R"(\\\\My Documents\\\\get_video: 524 kB of 1\.0 MB \(50%\), [0-9.]+ (bytes|kB|MB)/s(, [0-9]+ s left)?)";
    EXPECT_FALSE(ombrix::test::MatchText(shown[1], bar).empty()) << shown[1];
    EXPECT_EQ(browser.Out().find("saved"), std::string::npos) << browser.Out();
    stream.Release();
    ASSERT_TRUE(browser.WaitForLine("saved ")) << browser.Out() << browser.Err();
    EXPECT_TRUE(ProgressShows(installed_, "\"done\":1048576,\"total\":1048576,")) << installed_.ui();
    EXPECT_EQ(installed_.device.readFile("\\My Documents\\get_video"), stream.Body());
    EXPECT_EQ(FilesIn(installed_.device, "\\My Documents"), std::vector<std::string>{"get_video"});
    EXPECT_EQ(browser.Close(), 0) << browser.Err();
}

// A download that ends before its end, cancelled by the person (Cancel by
// the bar, Alt+C) or cut off by the server, leaves no partial file in
// \My Documents, and a file saved earlier under the same name stays as it was.
void InterruptDownload(const InstalledDevice& installed, bool byCancel, const std::string& outcome) {
    const std::string link = "http://www.youtube.com/watch?v=dQw4w9WgXcQ";
    installed.device.writeFile("\\My Documents\\get_video", "saved earlier");
    HeldStream stream(Megabyte(), 512 * 1024);
    stream.Serve(installed.device, "v7.cache.youtube.com");
    BrowserWindow browser(installed, {kStartPage, Tap(link)}, "9002");
    ASSERT_TRUE(WaitFor([&] { return ProgressShows(installed, "\"done\":524288,"); }, 120))
        << browser.Out() << browser.Err();
    if (byCancel) {
        std::string window = WindowTitled("Ombrix demo");
        ASSERT_FALSE(window.empty());
        // A key press that comes before the window has the focus is lost: press until it is taken.
        EXPECT_TRUE(WaitFor([&] {
            RunProgram({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "alt+c"});
            return browser.Out().find("failed ") != std::string::npos;
        }));
    } else {
        stream.Cut();
    }
    ASSERT_TRUE(browser.WaitForLine("failed ")) << browser.Out() << browser.Err();
    EXPECT_NE(browser.Out().find("failed http://v7.cache.youtube.com/get_video?video_id=dQw4w9WgXcQ: " + outcome),
              std::string::npos)
        << browser.Out();
    EXPECT_EQ(FilesIn(installed.device, "\\My Documents"), std::vector<std::string>{"get_video"});
    EXPECT_EQ(installed.device.readFile("\\My Documents\\get_video"), "saved earlier");
    // The server still holds the rest of its answer: the proxy's read that
    // waits on it must not keep the browser from closing.
    EXPECT_EQ(browser.Close(), 0) << browser.Err();
    EXPECT_EQ(browser.Out().find("saved"), std::string::npos) << browser.Out();
}

TEST_F(WindowChain, CancelledDownloadLeavesNoPartialFile) {
    InterruptDownload(installed_, true, "download cancelled\n");
}

TEST_F(WindowChain, DownloadCutOffByTheServerLeavesNoPartialFile) {
    InterruptDownload(installed_, false, "download failed: ");
}

}  // namespace

namespace {

// A navigation the device's network cannot make is told and leaves the page
// shown, and the history, as they were: Back then goes to the page before.
TEST_F(WindowChain, AFailedNavigationLeavesTheHistory) {
    const std::string second = kStartPage + "?second";
    const std::string nowhere = "http://nowhere.test/page.html";
    BrowserWindow browser(installed_, {kStartPage, second, nowhere, "javascript:history.back()"}, "");
    ASSERT_TRUE(browser.WaitForLine("failed " + nowhere + ": ")) << browser.Out() << browser.Err();
    const std::string back = "loaded " + kStartPage + " (200)\n";
    ASSERT_TRUE(WaitFor([&] { return browser.Out().size() > back.size() &&
                                     browser.Out().compare(browser.Out().size() - back.size(), back.size(), back) == 0 &&
                                     browser.Out().find("failed " + nowhere) < browser.Out().rfind(back); },
                        60))
        << browser.Out() << browser.Err();
    EXPECT_NE(browser.Out().find("failed " + nowhere + ": nowhere.test is not on this device's host table"),
              std::string::npos)
        << browser.Out();
    EXPECT_EQ(browser.Close(), 0) << browser.Err();
}

}  // namespace

namespace {

// A screenshot of `area` ("WxH+X+Y") of the screen, kept at `path`.
bool Shoot(const std::string& path, const std::string& area) {
    return RunProgram({"/usr/bin/import", "-window", "root", "-crop", area, "+repage", path}).exitCode == 0;
}

// Differing pixels of two screenshots (ImageMagick's count), -1 when they cannot be compared.
long PixelsApart(const std::string& a, const std::string& b) {
    auto result = RunProgram({"/usr/bin/compare", "-metric", "AE", a, b, "null:"});
    const std::string count = result.err.substr(0, result.err.find_first_not_of("0123456789"));
    return count.empty() ? -1 : std::stol(count);
}

// The colours in a screenshot: 1 where nothing is painted yet.
long Colours(const std::string& path) {
    const std::string count = RunProgram({"/usr/bin/identify", "-format", "%k", path}).out;
    return count.empty() ? 0 : std::stol(count);
}

// The page shows again, without a grey hole, as soon as the helper's menu
// has gone: a screenshot then matches one taken before the menu went up.
// The tap waits for an image that the test's server holds back until the
// page has been taken, so the menu cannot come before the picture of the
// page, however slow the machine.
TEST_F(WindowChain, ThePageIsPaintedAgainAsSoonAsTheMenuCloses) {
    const std::string link = "http://www.youtube.com/watch?v=dQw4w9WgXcQ";
    HeldStream go("go", 0);
    go.Serve(installed_.device, "go.test");
    const std::string heldTap = "javascript:var i=new Image();i.onload=i.onerror=function(){var a=document.createElement('a');"
                                "a.href='" + link + "';document.body.appendChild(a);a.click();};i.src='http://go.test/';";
    BrowserWindow browser(installed_, {kStartPage, heldTap}, "0");
    std::string window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowTitled("Ombrix demo")).empty(); }, 60)) << browser.Err();
    // The page, under the address bar and above the status line, where the menu goes up.
    const Geometry at = GeometryOf(window);
    const std::string page = std::to_string(at.width) + "x" + std::to_string(at.height / 2) + "+" +
                             std::to_string(at.x) + "+" + std::to_string(at.y + at.height / 4);
    const std::string root = installed_.device.root();
    const std::string before = root + "/before.png", after = root + "/after.png", last = root + "/last.png";
    // Painted, and the same in two shots in a row.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::filesystem::remove(last);
            if (std::filesystem::exists(before)) std::filesystem::rename(before, last);
            return Shoot(before, page) && Colours(before) > 1 && PixelsApart(before, last) == 0;
        },
        60))
        << "the page was never painted, or never settled: " << root;
    go.Release();
    ASSERT_TRUE(browser.WaitForLine("menu: dismissed")) << browser.Out() << browser.Err();
    long apart = -1;
    EXPECT_TRUE(WaitFor([&] { return Shoot(after, page) && (apart = PixelsApart(before, after)) == 0; }, 10))
        << apart << " pixels differ from the page before the menu: " << root;
    EXPECT_EQ(browser.Close(), 0) << browser.Err();
}

}  // namespace
