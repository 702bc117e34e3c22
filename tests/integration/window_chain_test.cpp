// The browser window on an X server of its own: the installed product in
// iexplore's desktop form against the site simulator. Links are tapped by
// a script call of the engine ("javascript:" addresses), menus answered
// through OMBRIX_MENU_ANSWERS, boxes closed by synthesised key presses.
#include "installed_device.h"
#include "wait_for.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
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
    BrowserWindow browser(installed_, {kStartPage, Tap(link)}, "9001");
    ASSERT_TRUE(browser.WaitForLine("cancelled " + link)) << browser.Out() << browser.Err();
    std::string played = installed_.waitForPlayer();
    EXPECT_NE(played.find("play: read"), std::string::npos) << played;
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

}  // namespace
