// Windows across processes of one device: a real second process owns a
// window with a message loop.
#include <ce/windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "temp_device.h"

// POSIX leaves the declaration of environ to the program. posix_spawn passes it on so that the
// peer sees the same OMBRIX_DEVICE as the test and joins its device.
extern char** environ;

using ombrix::test::TempDevice;

namespace {

// A window_peer process that owns a window, killed if the test leaves it behind.
class Peer {
public:
    Peer(const std::string& className, const std::string& title, const std::string& marker) {
        // argv points into these strings, so the list is complete before the first pointer is
        // taken and stays alive until the spawn returns.
        std::vector<std::string> args = {WINDOW_PEER, "window", className, title, marker};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, WINDOW_PEER, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Peer() {
        // The guard matters beyond tidiness: kill with a pid of -1 signals every process the user
        // may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would kill and reap the same pid a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Kills the process and reaps it.
    void kill9() {
        kill(pid_, SIGKILL);
        // Reaping before returning means the process is entirely gone, not a zombie, when the
        // caller looks for its window.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Exit status once the process ends (within a bound), -1 otherwise.
    int waitExit(int seconds) {
        // Polls every 10 ms, so waitExit(20) gives up after 2000 tries, about 20 seconds.
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // Death by signal maps to 128 plus the signal, as in a shell: SIGKILL gives 137,
                // which cannot pass for the expected status 3.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

// The peer's window once it shows up in the device's window table.
HWND AwaitWindow(const wchar_t* cls, const wchar_t* title) {
    // The peer needs time to start and create its window, so this polls for about ten seconds. A
    // null title matches any title.
    for (int i = 0; i < 1000; ++i) {
        if (HWND hwnd = FindWindowW(cls, title)) return hwnd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

TEST(CrossProcessTest, CloseIsDeliveredToOtherProcessAndAwaited) {
    TempDevice device;
    std::string marker = device.root() + "/closed.txt";
    Peer peer("TCPMP_Win", "TCPMP", marker);
    HWND player = AwaitWindow(L"TCPMP_Win", L"TCPMP");
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(IsWindow(player));
    RECT rect;
    ASSERT_TRUE(GetWindowRect(player, &rect));
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.bottom, 206);
    wchar_t title[16];
    EXPECT_EQ(GetWindowTextW(player, title, 16), 5);
    EXPECT_STREQ(title, L"TCPMP");
    // The odd value shows that the failing call itself set the last error.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DestroyWindow(player));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_EQ(SendMessageW(player, WM_USER + 1, 40, 2), 42);  // the peer's procedure answers
    EXPECT_EQ(SendMessageW(player, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(marker));  // handled before the send returned
    EXPECT_EQ(peer.waitExit(20), 3);                // WM_DESTROY ended its loop
    EXPECT_EQ(FindWindowW(L"TCPMP_Win", L"TCPMP"), nullptr);
    EXPECT_FALSE(IsWindow(player));
    EXPECT_TRUE(std::filesystem::is_empty(device.root() + "/.ce/ports"));  // its port went with it
}

TEST(CrossProcessTest, WindowOfDeadProcessIsNotFound) {
    TempDevice device;
    Peer peer("TCPMP_Win", "TCPMP", device.root() + "/unused");
    HWND player = AwaitWindow(L"TCPMP_Win", L"TCPMP");
    ASSERT_NE(player, nullptr);
    peer.kill9();
    EXPECT_EQ(FindWindowW(L"TCPMP_Win", L"TCPMP"), nullptr);
    EXPECT_FALSE(IsWindow(player));
    SetLastError(0xdeadbeef);
    // A handled WM_CLOSE answers 0 too, so the last error is what tells the failure apart.
    EXPECT_EQ(SendMessageW(player, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(PostMessageW(player, WM_CLOSE, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(CrossProcessTest, WindowsOfAnotherDeviceAreNotFound) {
    TempDevice mine;
    std::string other;
    HWND foreign = nullptr;
    {
        TempDevice otherDevice;  // OMBRIX_DEVICE names it while it lives
        other = otherDevice.root();
        Peer peer("IExplore", "Other", otherDevice.root() + "/closed.txt");
        foreign = AwaitWindow(L"IExplore", nullptr);
        ASSERT_NE(foreign, nullptr);
        // From here this process looks at its own device while the peer lives on in the other one.
        setenv("OMBRIX_DEVICE", mine.root().c_str(), 1);
        EXPECT_EQ(FindWindowW(L"IExplore", nullptr), nullptr);
        EXPECT_FALSE(IsWindow(foreign));
        SetLastError(0xdeadbeef);
        EXPECT_EQ(SendMessageW(foreign, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        // The same handle works again after switching back, which proves that the failures above
        // came from the device and not from a dead peer.
        setenv("OMBRIX_DEVICE", other.c_str(), 1);
        EXPECT_EQ(SendMessageW(foreign, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(peer.waitExit(20), 3);
    }
}

}  // namespace
