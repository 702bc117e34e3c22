// player.exe on streams served over HTTP that stall, stop short or are
// sought back in: the player keeps answering, tells a cut stream from a
// whole one, and asks a server that serves byte ranges for the place.
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_http.h"
#include "installed_player.h"
#include "run_program.h"
#include "temp_device.h"
#include "text_match.h"
#include "wait_for.h"

using namespace ombrix::test;
using namespace std::chrono_literals;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A clip of test pattern and tone, and the server that hands it out:
//   /clip.flv     whole, with its length (and byte ranges)
//   /chunked.flv  whole, chunked: no length, no ranges
//   /short.flv    its full length announced, the first `cut` bytes sent, then the connection closed
//   /stall.flv    its full length announced, the first `cut` bytes sent, then nothing until released
class ClipServer {
public:
    explicit ClipServer(const std::string& clip) : clip_(clip), cut_(clip.size() * 2 / 5) {
        server_.set_thread_pool_size(8);
        server_.Get("/clip.flv", [this](const loopback::Request& req, loopback::Response& res) {
            note(req);
            res.set_content(clip_, "video/x-flv");
        });
        server_.Get("/chunked.flv", [this](const loopback::Request& req, loopback::Response& res) {
            note(req);
            res.set_chunked_content_provider("video/x-flv", [this](size_t offset, loopback::DataSink& sink) {
                if (offset >= clip_.size()) {
                    sink.done();
                    return true;
                }
                size_t piece = std::min<size_t>(4096, clip_.size() - offset);
                return sink.write(clip_.data() + offset, piece);
            });
        });
        server_.Get("/(short|stall)\\.flv", [this](const loopback::Request& req, loopback::Response& res) {
            note(req);
            const bool stall = req.path == "/stall.flv";
            res.set_content_provider(clip_.size(), "video/x-flv",
                                     [this, stall](size_t offset, size_t, loopback::DataSink& sink) {
                                         if (offset < cut_)
                                             return sink.write(clip_.data() + offset, std::min<size_t>(4096, cut_ - offset));
                                         if (!stall)
                                             return false;
                                         std::unique_lock hold(lock_);
                                         released_.wait_for(hold, 100ms, [this] { return released; });
                                         return !released && sink.is_writable();
                                     });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~ClipServer() {
        {
            std::lock_guard hold(lock_);
            released = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string address(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    size_t cut() const { return cut_; }
    // "GET /path Range" for every request so far.
    std::vector<std::string> asked() {
        std::lock_guard hold(lock_);
        return asked_;
    }

private:
    void note(const loopback::Request& req) {
        std::lock_guard hold(lock_);
        asked_.push_back(req.path + " " + req.get_header_value("Range"));
    }

    const std::string clip_;
    const size_t cut_;
    loopback::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex lock_;
    std::condition_variable released_;
    bool released = false;
    std::vector<std::string> asked_;
};

class PlayerStream : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        device.install(PLAYER_EXE, kPlayer);
        device.install(CLIPDEMUX_PLG, "\\Program Files\\TCPMP\\clipdemux.plg");
        std::string path = device.hostPath("\\clip.flv");
        auto made = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=160x120:rate=10:duration=6", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=22050:duration=6", "-c:v", "flv1", "-g", "10",
                                "-c:a", "libmp3lame", "-ar", "22050", "-ac", "1", path});
        ASSERT_EQ(0, made.exitCode) << made.err;
        clip = ReadAll(path);
        server = std::make_unique<ClipServer>(clip);
    }
    std::string log() const { return device.readFile(kPlayerLog); }

    TempDevice device;
    std::string clip;
    std::unique_ptr<ClipServer> server;
};

// In the middle of a stalled read the helper's stop (WM_CLOSE) is answered:
// the player ends on its own feet, with its end report, status 0.
TEST_F(PlayerStream, StalledReadAnswersTheStop) {
    PROCESS_INFORMATION process = {};
    std::wstring program = Wide(kPlayer), line = Wide(server->address("/stall.flv"));
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                               &process));
    EXPECT_TRUE(WaitFor([&] { return log().find("play: stalled, waiting for data\u2026\n") != std::string::npos; }, 30000))
        << log();
    HWND window = FindWindowW(L"TCPMP_Win", L"TCPMP");
    ASSERT_NE(nullptr, window);
    const auto asked = std::chrono::steady_clock::now();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 20000));
    // For make bench, which runs this case: how long the stop took.
    printf("player stall to quit: %.0f ms\n",
           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    if (code == 99) TerminateProcess(process.hProcess, 0);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(TextHas(log(), "\nclose\n(play: [^\n]*\n)*play: read [0-9]+ video and [0-9]+ audio packets, [0-9]+ "
                               "bytes, end 0 \\(closed\\)\n$"))
        << log();
}

// A stream that stops before its end is no clean end: a body shorter than
// its Content-Length, and one that stalls past the wait (the wait scaled
// down from 120 s).
TEST_F(PlayerStream, StreamThatStopsIsCutShort) {
    struct Case {
        const char* path;
        std::vector<std::string> env;
    } cases[] = {
        {"/short.flv", {}},
        {"/stall.flv", {"OMBRIX_WAIT_SCALE=0.02"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        device.writeFile(kPlayerLog, "");
        const std::string address = server->address(c.path);
        auto run = RunProgram({device.hostPath(kPlayer), "--headless", "--exit-at-end", address}, c.env, {}, 120);
        const std::string said = "stream cut short after " + std::to_string(server->cut()) + " bytes";
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ("player.exe: cannot play " + address + ": " + said + "\n", run.err);
        EXPECT_NE(std::string::npos, log().find(" (" + said + ")\nclose\n")) << log();
        EXPECT_EQ(std::string::npos, log().find("end of stream")) << log();
    }
    // The whole stream, chunked or not, still ends as a clean end.
    for (const char* path : {"/clip.flv", "/chunked.flv"}) {
        device.writeFile(kPlayerLog, "");
        auto run = RunProgram({device.hostPath(kPlayer), "--headless", "--exit-at-end", server->address(path)});
        EXPECT_EQ(0, run.exitCode) << path << run.err;
        EXPECT_NE(std::string::npos, log().find(" end -9 (end of stream)\nclose\n")) << log();
    }
}

// Going back in a stream of a server that serves ranges asks for the place
// ("Range: bytes=N-") rather than for the stream from its start; one that
// does not (chunked, no length) is read again from the start. Either way
// the packets found are those of the file.
TEST_F(PlayerStream, SeekBackAsksForAByteRange) {
    const std::string back = std::to_string(clip.size() / 4);
    const std::string seeks = std::to_string(clip.size() * 3 / 4) + "," + back;
    auto local = RunProgram({PLAYER_EXE, "--probe", device.hostPath("\\clip.flv"), "--seek", seeks});
    ASSERT_EQ(0, local.exitCode) << local.err;
    for (const char* path : {"/clip.flv", "/chunked.flv"}) {
        SCOPED_TRACE(path);
        auto remote = RunProgram({PLAYER_EXE, "--probe", server->address(path), "--seek", seeks});
        EXPECT_EQ(0, remote.exitCode) << remote.err;
        EXPECT_EQ(local.out, remote.out);
    }
    std::vector<std::string> asked = server->asked();
    // The first walk through: once from the start, then back by range.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ("/clip.flv ", asked[0]);
    bool ranged = false;
    for (size_t i = 1; i < asked.size() && asked[i].rfind("/clip.flv", 0) == 0; ++i)
        ranged = ranged || asked[i].rfind("/clip.flv bytes=", 0) == 0;
    EXPECT_TRUE(ranged);
    for (const std::string& line : asked) {
        if (line.rfind("/chunked.flv", 0) == 0) {
            EXPECT_EQ("/chunked.flv ", line);
        }
    }
}

// An address with a login goes to the host after the "@", never to a host
// named after the user, and the login goes nowhere.
TEST_F(PlayerStream, AddressWithALoginGoesToItsHost) {
    auto local = RunProgram({PLAYER_EXE, "--probe", device.hostPath("\\clip.flv")});
    ASSERT_EQ(0, local.exitCode) << local.err;
    std::string address = server->address("/clip.flv");
    address.insert(std::string("http://").size(), "viewer:secret@");
    auto remote = RunProgram({PLAYER_EXE, "--probe", address});
    EXPECT_EQ(0, remote.exitCode) << remote.err;
    EXPECT_EQ(local.out, remote.out);
    EXPECT_EQ(std::vector<std::string>{"/clip.flv "}, server->asked());
    EXPECT_EQ(std::string::npos, (remote.out + remote.err).find("secret"));
}

}  // namespace
