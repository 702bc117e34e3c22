// player.exe as the device runs it: started with a playlist path as its
// whole command line, found by its window, closed with WM_CLOSE.
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "run_program.h"
#include "temp_device.h"
#include "wait_for.h"

using namespace ombrix::test;

namespace {

const char kPlayer[] = "\\Program Files\\TCPMP\\player.exe";
const char kPlayerLog[] = "\\Program Files\\TCPMP\\player.log";

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::wstring Wide(const std::string& text) {
    WCHAR buffer[1024];
    _snwprintf(buffer, 1024, L"%S", text.c_str());
    return buffer;
}

TEST(PlayerExe, HelpAndBadOptions) {
    auto help = RunProgram({PLAYER_EXE, "--help"});
    EXPECT_EQ(0, help.exitCode);
    EXPECT_NE(std::string::npos, help.out.find("usage: player.exe")) << help.out;

    for (const char* bad : {"--exit-after", "--exit-after soon x.m3u", "--exit-after 0 x.m3u"}) {
        auto result = RunProgram({PLAYER_EXE, bad});
        EXPECT_EQ(2, result.exitCode) << bad;
        EXPECT_NE(std::string::npos, result.err.find("--exit-after")) << result.err;
    }
}

// A device with the player installed, started the way StartPlayer starts it.
class PlayerProcess : public ::testing::Test {
protected:
    TempDevice device;
    PROCESS_INFORMATION process = {};

    void SetUp() override { device.install(PLAYER_EXE, kPlayer); }
    void TearDown() override {
        if (!process.hProcess) return;
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 20000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    void start(const std::string& commandLine) {
        std::wstring program = Wide(kPlayer), line = Wide(commandLine);
        ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   nullptr, &process));
    }
    std::string log() const { return device.readFile(kPlayerLog); }
    // Closes the player's window as StopPlayer does and waits for its end.
    void close() {
        HWND window = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (window = FindWindowW(L"TCPMP_Win", L"TCPMP")) != nullptr; }));
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 20000));
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(0u, code);
    }
};

TEST_F(PlayerProcess, OpensThePlaylistEntryAndClosesOnWmClose) {
    // What it plays is the format plug-in's business; it always says
    // what it opened, then what it played, then that it was closed.
    struct Case {
        const char* name;
        std::string commandLine;
        std::string playlist;
        std::string firstLine;
        bool played;
    } cases[] = {
        {"as written by the helper", "\\My Documents\\video.m3u",
         "#EXTM3U:-1,INSERT COMMENT HERE\n\nhttp://127.0.0.1/a.flv\n\n", "open http://127.0.0.1/a.flv", true},
        {"quoted by a shell association", "\"\\My Documents\\video.m3u\"", "http://127.0.0.1/b c.flv\n",
         "open http://127.0.0.1/b c.flv", true},
        {"comments, blanks and CR LF", "\\My Documents\\video.m3u",
         "#EXTM3U\r\n\r\n  \r\n#x\r\n\\clip.flv\r\nhttp://no\r\n", "open \\clip.flv", true},
        {"no entry", "\\My Documents\\video.m3u", "#EXTM3U\n\n",
         "error: no entry in playlist \\My Documents\\video.m3u", false},
        {"missing playlist", "\\My Documents\\none.m3u", "", "error: no entry in playlist \\My Documents\\none.m3u",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDevice local;
        local.install(PLAYER_EXE, kPlayer);
        if (!c.playlist.empty()) local.writeFile("\\My Documents\\video.m3u", c.playlist);
        start(c.commandLine);
        auto readLog = [&] { return local.readFile(kPlayerLog); };
        // The playing step runs beside the window; let it finish before closing.
        ASSERT_TRUE(WaitFor([&] {
            std::string text = readLog();
            return text.find("play:") != std::string::npos || text.find("error:") == 0;
        })) << readLog();
        close();
        std::string text = readLog();
        EXPECT_EQ(0u, text.find(c.firstLine + "\n")) << text;
        EXPECT_EQ(c.played, text.find("\nplay: ") == c.firstLine.size()) << text;
        EXPECT_TRUE(EndsWith(text, "\nclose\n")) << text;
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        process = {};
    }
}

TEST_F(PlayerProcess, ExitAfterBoundClosesTheWindow) {
    device.writeFile("\\My Documents\\video.m3u", "http://127.0.0.1/a.flv\n");
    start("--exit-after 1 \\My Documents\\video.m3u");
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000));
    std::string text = log();
    EXPECT_EQ(0u, text.find("open http://127.0.0.1/a.flv\nplay: ")) << text;
    EXPECT_TRUE(EndsWith(text, "\nexit after 1 s\nclose\n")) << text;
    EXPECT_EQ(nullptr, FindWindowW(L"TCPMP_Win", L"TCPMP"));
}

}  // namespace
