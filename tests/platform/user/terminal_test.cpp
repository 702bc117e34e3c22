// Boxes and menus on a terminal: a peer runs on a pseudo-terminal of its
// own, where it is the foreground process, and the test types the answers.
#include <ce/windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_device.h"

namespace {

class TerminalPeer {
public:
    explicit TerminalPeer(std::vector<std::string> args) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            unsetenv("OMBRIX_UI_LOG");
            unsetenv("OMBRIX_MENU_ANSWERS");
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(WINDOW_PEER, argv.data());
            _exit(127);
        }
    }
    ~TerminalPeer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    TerminalPeer(const TerminalPeer&) = delete;
    TerminalPeer& operator=(const TerminalPeer&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads the screen until `text` shows up (true) or 10 s pass.
    bool awaitText(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (screen_.find(text, seen_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[1024];
            ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) return false;
            screen_.append(buffer, static_cast<size_t>(got));
        }
        seen_ = screen_.find(text, seen_) + text.size();
        return true;
    }
    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    int exitCode() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& screen() const { return screen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
    size_t seen_ = 0;
};

TEST(TerminalTest, BoxWaitsForEnter) {
    ombrix::test::TempDevice device;
    TerminalPeer peer({WINDOW_PEER, "box", "Ombrix", "Popup menu enabled."});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.awaitText("Popup menu enabled.")) << peer.screen();
    ASSERT_TRUE(peer.awaitText("press Enter")) << peer.screen();
    peer.type("\n");
    EXPECT_EQ(peer.exitCode(), IDOK);
}

TEST(TerminalTest, MenuRefusesGreyedItemAndTakesChoice) {
    ombrix::test::TempDevice device;
    TerminalPeer peer({WINDOW_PEER, "menu"});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.awaitText("1)  Play video")) << peer.screen();
    ASSERT_TRUE(peer.awaitText("Save video   (unavailable)")) << peer.screen();
    ASSERT_TRUE(peer.awaitText("Choose")) << peer.screen();
    peer.type("2\n");
    ASSERT_TRUE(peer.awaitText("unavailable.")) << peer.screen();
    peer.type("7\n");
    ASSERT_TRUE(peer.awaitText("No such item.")) << peer.screen();
    peer.type("1\n");
    ASSERT_TRUE(peer.awaitText("answer 9001")) << peer.screen();
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST(TerminalTest, EnterDismissesMenu) {
    ombrix::test::TempDevice device;
    TerminalPeer peer({WINDOW_PEER, "menu"});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.awaitText("Choose")) << peer.screen();
    peer.type("\n");
    ASSERT_TRUE(peer.awaitText("answer 0")) << peer.screen();
    EXPECT_EQ(peer.exitCode(), 0);
}

}  // namespace
