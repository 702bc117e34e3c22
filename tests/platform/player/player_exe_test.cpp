// player.exe as the device runs it: started with a playlist path as its
// whole command line, found by its window, closed with WM_CLOSE; and its
// command line as a person uses it.
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "installed_player.h"
#include "run_program.h"
#include "temp_device.h"
#include "wait_for.h"
#include "text_match.h"

using namespace ombrix::test;

namespace {

TEST(PlayerExe, HelpVersionAndUsageErrors) {
    auto help = RunProgram({PLAYER_EXE, "--help"});
    EXPECT_EQ(0, help.exitCode);
    EXPECT_EQ(0u, help.out.find("usage: player.exe")) << help.out;
    auto version = RunProgram({PLAYER_EXE, "--version"});
    EXPECT_EQ(0, version.exitCode);
    // The expected text is exactly 20 characters long, closing space included, so whatever version
    // follows it is left open.
    EXPECT_EQ("player.exe (Ombrix) ", version.out.substr(0, 20));

    // One line on standard error naming what was wrong, status 2, and no playing.
    struct Case {
        // Some rows pass an option and its value as one string, others as separate arguments.
        // "--exit-at-end --device /tmp" must be split into its options to reach the expected
        // complaint about a missing playlist, rather than one about an unknown option.
        std::vector<std::string> args;
        // Matched as the start of the message after "player.exe: ", so the program may add detail
        // behind it.
        std::string reason;
    } cases[] = {
        {{"--exit-after"}, "--exit-after needs SECONDS"},
        {{"--exit-after soon x.m3u"}, "--exit-after needs a number of seconds"},
        {{"--exit-after=0", "x.m3u"}, "--exit-after needs a number of seconds"},
        {{"--shuffle", "x.m3u"}, "unknown option --shuffle"},
        {{"--probe"}, "--probe needs FILE|ADDRESS"},
        {{"--decode", "x.flv"}, "--decode goes with --probe"},
        {{"--probe", "x.flv", "--seek", "12,x"}, "--seek needs byte positions"},
        {{"--snapshot", "soon", "a.png", "x.flv"}, "--snapshot needs a number of seconds"},
        {{"--snapshot=1", "x.flv"}, "--snapshot needs SECONDS FILE.png FILE|ADDRESS"},
        {{"--headless"}, "no PLAYLIST, FILE or ADDRESS to play"},
        {{"--exit-at-end --device /tmp"}, "no PLAYLIST, FILE or ADDRESS to play"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {PLAYER_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto result = RunProgram(argv);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(2, result.exitCode);
        EXPECT_EQ(0u, result.err.find("player.exe: " + c.reason)) << result.err;
        // The first line break must be the last character: in a message of 30 characters it has to
        // sit at index 29, and a second line would put it earlier. With no output both sides equal
        // npos, so it is the check above that catches silence.
        EXPECT_EQ(result.err.size() - 1, result.err.find('\n')) << result.err;
    }
}

// A device with the player and its plug-in installed and a clip of
// `seconds`, started the way StartPlayer starts it, headless.
class PlayerProcess : public ::testing::Test {
protected:
    TempDevice device;
    // A null hProcess means that there is no process to reap.
    PROCESS_INFORMATION process = {};

    void SetUp() override {
        unsetenv("DISPLAY");
        device.install(PLAYER_EXE, kPlayer);
        device.install(CLIPDEMUX_PLG, "\\Program Files\\TCPMP\\clipdemux.plg");
    }
    // Runs even after a fatal assertion, and before the fixture's members are destroyed, so the
    // player has been ended by the time `device` goes away.
    void TearDown() override { reap(); }
    // At 10 pictures a second, 30 seconds make 300 pictures, enough for the clip to be still
    // playing when a test closes the player.
    void makeClip(int seconds) {
        auto made = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=64x48:rate=10:duration=" + std::to_string(seconds), "-c:v", "flv1",
                                device.hostPath("\\clip.flv")});
        ASSERT_EQ(0, made.exitCode) << made.err;
    }
    void start(const std::string& commandLine) {
        // The program is named separately, so the line holds the arguments alone. It is a wstring
        // of our own because CreateProcessW takes a writable command line.
        std::wstring program = Wide(kPlayer), line = Wide(commandLine);
        ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   nullptr, &process));
    }
    DWORD exitCode(DWORD waitMs = 20000) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, waitMs));
        // Stays 99 if the code cannot be fetched, so that a failed query is not taken for a clean
        // exit with 0.
        DWORD code = 99;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
    void reap() {
        if (!process.hProcess) return;
        TerminateProcess(process.hProcess, 0);
        // TerminateProcess does not wait for the process to end, so the wait comes before the
        // handles are closed.
        WaitForSingleObject(process.hProcess, 20000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        // Makes a second call harmless: TearDown reaps again after a test that has already done
        // so, and must not close the same handles twice.
        process = {};
    }
    std::string log() const { return device.readFile(kPlayerLog); }
    // Closes the player's window as StopPlayer does.
    void close() {
        HWND window = nullptr;
        // The window appears some time after the process starts, hence the polling. The assertion
        // keeps the message from going to a null window.
        ASSERT_TRUE(WaitFor([&] { return (window = FindWindowW(L"TCPMP_Win", L"TCPMP")) != nullptr; }));
        // Returns once the window has handled the message, which is not yet the end of the
        // process; callers wait for that with exitCode().
        SendMessageW(window, WM_CLOSE, 0, 0);
    }
};

TEST_F(PlayerProcess, PlaysThePlaylistEntryUntilWmClose) {
    makeClip(30);
    struct Case {
        const char* name;
        std::string commandLine;
        std::string playlist;
    } cases[] = {
        {"as written by the helper", "\\My Documents\\video.m3u",
         "#EXTM3U:-1,INSERT COMMENT HERE\n\n\\clip.flv\n\n"},
        {"quoted by a shell association", "\"\\My Documents\\video.m3u\"", "\\clip.flv\n"},
        {"options before it, CR LF", "--exit-after 60 \"\\My Documents\\video.m3u\"",
         "#EXTM3U\r\n\r\n  \r\n#x\r\n\\clip.flv\r\nhttp://no\r\n"},
        {"the clip itself", "\\clip.flv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before the start, or the wait below could be met by the line the previous case
        // logged.
        device.writeFile(kPlayerLog, "");
        device.writeFile("\\My Documents\\video.m3u", c.playlist);
        start(c.commandLine);
        // Closing before the stream is open would test something else: the log is expected to show
        // the stream line first and the close after it.
        ASSERT_TRUE(WaitFor([&] { return log().find("play: stream video fourcc=FLV1\n") != std::string::npos; }))
            << log();
        close();
        EXPECT_EQ(0u, exitCode());
        // Read after the process has ended, so that its closing report is complete.
        std::string text = log();
        EXPECT_EQ(0u, text.find("open \\clip.flv\nplay: stream video fourcc=FLV1\n")) << text;
        // The window's close is seen at once and ends the playing.
        EXPECT_TRUE(ombrix::test::TextHas(text, "\nclose\n(play: [^\n]*\n)*play: read [0-9]+ video and 0 audio "
                                                "packets, [0-9]+ bytes, end 0 \\(closed\\)\n$"))
            << text;
        // start() overwrites `process`, so this case's handles have to be closed before the next
        // one.
        reap();
    }
}

TEST_F(PlayerProcess, ExitsAtOnceWithAFailureWhenNothingCanBePlayed) {
    device.writeFile("\\My Documents\\empty.m3u", "#EXTM3U\n\n");
    // A loopback address keeps the case independent of any network.
    device.writeFile("\\My Documents\\away.m3u", "http://127.0.0.1:1/a.flv\n");
    device.writeFile("\\notflv.flv", "this is no video");
    struct Case {
        std::string commandLine;
        // Everything the log holds except the final "close", which is added in the comparison.
        // none.m3u is not created, and a missing playlist is reported just as an empty one is.
        std::string logged;
        std::string said;  // on standard error
    } cases[] = {
        {"\\My Documents\\empty.m3u", "error: no entry in playlist \\My Documents\\empty.m3u\n",
         "\\My Documents\\empty.m3u: the playlist names nothing to play"},
        {"\\My Documents\\none.m3u", "error: no entry in playlist \\My Documents\\none.m3u\n",
         "\\My Documents\\none.m3u: the playlist names nothing to play"},
        {"\\My Documents\\away.m3u", "open http://127.0.0.1:1/a.flv\nplay: cannot open the input (error -7)\n",
         "http://127.0.0.1:1/a.flv: cannot open the input: the file or the server could not be read"},
        {"\\notflv.flv", "open \\notflv.flv\nplay: the format rejected the input (error -5)\n",
         "\\notflv.flv: the format rejected the input: the data is not a stream the player can read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        device.writeFile(kPlayerLog, "");
        // The whole command line as one argument, as the device hands it over.
        auto run = RunProgram({device.hostPath(kPlayer), c.commandLine});
        // Nobody sends WM_CLOSE here, so the player has to end by itself. Status 1 is a failure to
        // play, as against 2 for a wrong command line.
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ("player.exe: cannot play " + c.said + "\n", run.err);
        EXPECT_EQ(c.logged + "close\n", log());
    }
}

// A missing device is told as every program of the platform tells it, and
// nothing is made in its place.
TEST_F(PlayerProcess, RefusesAMissingDeviceAndMakesNothing) {
    const std::string gone = device.root() + "/gone";
    // Starts at the colon so that the same text can be checked behind both program names,
    // player.exe and regsvrce.
    const std::string told = ": no device at " + gone + ": No such file or directory (ombrix-install --device " +
                             gone + " makes one)\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--device", gone, "x.flv"}, std::vector<std::string>{"--device", gone, "--probe", "x.flv"}}) {
        std::vector<std::string> argv = {device.hostPath(kPlayer)};
        argv.insert(argv.end(), args.begin(), args.end());
        auto missing = RunProgram(argv);
        EXPECT_EQ(1, missing.exitCode);
        EXPECT_EQ("player.exe" + told, missing.err);
    }
    auto other = RunProgram({REGSVRCE_EXE, "--device", gone, "x.dll"});
    EXPECT_EQ("regsvrce" + told, other.err);
    // Here the missing device comes from the environment instead of --device, and the answer must
    // be the same.
    auto unset = RunProgram({device.hostPath(kPlayer), "x.flv"}, {"OMBRIX_DEVICE=" + gone});
    EXPECT_EQ(1, unset.exitCode);
    EXPECT_EQ("player.exe" + told, unset.err);
    // The same place as `gone`, written as a path on the device.
    EXPECT_FALSE(device.exists("\\gone"));
}

TEST_F(PlayerProcess, ExitAfterBoundClosesTheWindow) {
    makeClip(30);
    device.writeFile("\\My Documents\\video.m3u", "\\clip.flv\n");
    // The path has a space and no quotes, so what follows the option's value must be taken as one
    // path for the playlist to be found.
    start("--exit-after 1 \\My Documents\\video.m3u");
    // The clip lasts 30 seconds and nothing closes the window from outside; the log lines checked
    // below show that the one-second bound ended it.
    EXPECT_EQ(0u, exitCode(30000));
    std::string text = log();
    EXPECT_EQ(0u, text.find("open \\clip.flv\nplay: ")) << text;
    EXPECT_NE(std::string::npos, text.find("\nexit after 1 s\nclose\n")) << text;
    EXPECT_EQ(nullptr, FindWindowW(L"TCPMP_Win", L"TCPMP"));
}

}  // namespace
