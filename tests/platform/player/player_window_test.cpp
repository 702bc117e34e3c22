// player.exe with a display (run under Xvfb by CTest, with no window
// manager): the window "TCPMP" shows the decoded pictures, the f key puts it
// in full screen and back, a WM_CLOSE to the platform window ends it, and
// the sound reaches the audio device.
#include <ce/windows.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "installed_player.h"
#include "run_program.h"
#include "temp_device.h"
#include "text_match.h"
#include "wait_for.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

using namespace ombrix::test;

namespace {

struct Rgb {
    int r = -1, g = -1, b = -1;
};

// One pixel of a PNG, read with ImageMagick.
Rgb Pixel(const std::string& png, int x, int y) {
    auto out = RunProgram({"/usr/bin/convert", png, "-format",
                           "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                               "}.r+.5)] %[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                               "}.g+.5)] %[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                               "}.b+.5)]",
                           "info:"});
    Rgb rgb;
    sscanf(out.out.c_str(), "%d %d %d", &rgb.r, &rgb.g, &rgb.b);
    return rgb;
}

bool Near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}

std::string Show(const Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The X window titled exactly "TCPMP", "" while there is none.
std::string PlayerXWindow() {
    auto found = RunProgram({"/usr/bin/xdotool", "search", "--name", "^TCPMP$"});
    return found.exitCode == 0 ? found.out.substr(0, found.out.find('\n')) : "";
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const Geometry&) const = default;
};

Geometry WindowGeometry(const std::string& window) {
    auto out = RunProgram({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window});
    Geometry g;
    for (const std::string& line : OutputLines(out.out)) {
        sscanf(line.c_str(), "X=%d", &g.x);
        sscanf(line.c_str(), "Y=%d", &g.y);
        sscanf(line.c_str(), "WIDTH=%d", &g.width);
        sscanf(line.c_str(), "HEIGHT=%d", &g.height);
    }
    return g;
}

std::string Show(const Geometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
           std::to_string(g.y);
}

// A key typed into the window, as a person types it: the pointer over it
// gives it the keyboard when no window manager hands out focus.
void TypeKey(const std::string& window, const std::string& key) {
    RunProgram({"/usr/bin/xdotool", "mousemove", "--window", window, "5", "5"});
    RunProgram({"/usr/bin/xdotool", "key", key});
}

// A device with the player and the FLV plug-in installed, on a display.
class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, getenv("DISPLAY")) << "run on an X server, e.g. under tests/support/xvfb_run.sh";
        // Under the leak checker, what libdbus keeps once SDL opened it is not the player's.
        setenv("LSAN_OPTIONS", "suppressions=" OMBRIX_SOURCE_DIR "/tests/platform/player/lsan.supp", 1);
        device.install(PLAYER_EXE, "\\Program Files\\TCPMP\\player.exe");
        device.install(CLIPDEMUX_PLG, "\\Program Files\\TCPMP\\clipdemux.plg");
    }

    TempDevice device;
};

TEST_F(PlayerWindow, ShowsThePictureGoesFullScreenAndClosesOnWmClose) {
    // Two colour fields side by side, the same in every picture.
    std::string clip = device.hostPath("\\clip.flv");
    auto made = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=0x2060c0:s=160x120:r=10:d=30,drawbox=x=0:y=0:w=80:h=120:color=0xe0c020:t=fill",
                            "-c:v", "flv1", "-q:v", "2", clip});
    ASSERT_EQ(0, made.exitCode) << made.err;
    std::string decoded = device.root() + "/decoded.png";
    auto snapshot = RunProgram({PLAYER_EXE, "--snapshot", "1", decoded, clip});
    ASSERT_EQ(0, snapshot.exitCode) << snapshot.err;
    const Rgb left = Pixel(decoded, 40, 60), right = Pixel(decoded, 120, 60);
    ASSERT_FALSE(Near(left, right)) << Show(left) << " " << Show(right);

    PROCESS_INFORMATION process = {};
    std::wstring program = Wide("\\Program Files\\TCPMP\\player.exe"), line = Wide("\\clip.flv");
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                               &process));
    std::string window;
    ASSERT_TRUE(WaitFor([&] { return !(window = PlayerXWindow()).empty(); }));

    // The picture fills the window with its aspect: the two fields sit where the decoded frame has them.
    std::string shot = device.root() + "/window.png";
    Rgb shownLeft, shownRight;
    // The window is looked up again at each try: SDL may replace its first X
    // window with one its renderer can draw in (an OpenGL one), so the first
    // one found can be gone by the time it is captured.
    bool matched = WaitFor([&] {
        window = PlayerXWindow();
        if (window.empty() || RunProgram({"/usr/bin/import", "-window", window, shot}).exitCode != 0) return false;
        auto size = RunProgram({"/usr/bin/convert", shot, "-format", "%w %h", "info:"});
        int w = 0, h = 0;
        if (sscanf(size.out.c_str(), "%d %d", &w, &h) != 2 || w < 8 || h < 8) return false;
        shownLeft = Pixel(shot, w / 4, h / 2);
        shownRight = Pixel(shot, 3 * w / 4, h / 2);
        return Near(shownLeft, left) && Near(shownRight, right);
    });
    EXPECT_TRUE(matched) << "window " << Show(shownLeft) << " / " << Show(shownRight) << ", decoded " << Show(left)
                         << " / " << Show(right);

    // Full screen needs no window manager: f covers the screen, f again gives the window back.
    Geometry screen = {0, 0, 0, 0};
    auto display = RunProgram({"/usr/bin/xdotool", "getdisplaygeometry"});
    ASSERT_EQ(2, sscanf(display.out.c_str(), "%d %d", &screen.width, &screen.height)) << display.out;
    const Geometry windowed = WindowGeometry(window);
    TypeKey(window, "f");
    EXPECT_TRUE(WaitFor([&] { return WindowGeometry(window) == screen; })) << Show(WindowGeometry(window));
    TypeKey(window, "f");
    EXPECT_TRUE(WaitFor([&] { return WindowGeometry(window) == windowed; }))
        << Show(WindowGeometry(window)) << ", was " << Show(windowed);

    // The helper's stop: WM_CLOSE to the platform window ends the player at once.
    HWND main = FindWindowW(L"TCPMP_Win", L"TCPMP");
    ASSERT_NE(nullptr, main);
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 10000));
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    std::string log = device.readFile("\\Program Files\\TCPMP\\player.log");
    EXPECT_EQ(0u, code) << log;
    EXPECT_EQ("", PlayerXWindow());
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_NE(std::string::npos, log.find("\nclose\n")) << log;
    EXPECT_NE(std::string::npos, log.find("play: stream video flv 160x120")) << log;
}

// The sound goes through SDL's real audio path to its "disk" device, which
// writes what it would play to a file at the pace of a sound card: the tone
// of the clip comes out, at its pitch.
TEST_F(PlayerWindow, PlaysTheSoundThroughTheAudioDevice) {
    constexpr int kRate = 22050, kTone = 1000;
    std::string clip = device.hostPath("\\tone.flv");
    auto made = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=gray:s=64x48:r=10:d=2", "-f", "lavfi", "-i",
                            "sine=frequency=" + std::to_string(kTone) + ":sample_rate=" + std::to_string(kRate) +
                                ":duration=2",
                            "-c:v", "flv1", "-c:a", "libmp3lame", "-ar", std::to_string(kRate), "-ac", "1", clip});
    ASSERT_EQ(0, made.exitCode) << made.err;

    std::string played = device.root() + "/played.raw";
    auto run = RunProgram({device.hostPath("\\Program Files\\TCPMP\\player.exe"), "--exit-at-end", clip},
                          {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played}, {}, 120);
    std::string log = device.readFile("\\Program Files\\TCPMP\\player.log");
    ASSERT_EQ(0, run.exitCode) << run.err << log;
    EXPECT_EQ(std::string::npos, log.find("no sound device")) << log;

    // Signed 16-bit mono samples at the clip's rate, as the player opened the device.
    std::ifstream in(played, std::ios::binary);
    std::vector<int16_t> samples;
    for (int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);)
        samples.push_back(s);
    // The device plays silence whenever the player has queued nothing (before
    // the first sound, after the last, and in a busy machine in between):
    // the tone is measured in the stretches of a hundredth of a second that carry sound.
    constexpr size_t kStretch = kRate / 100;
    double seconds = 0;
    long crossings = 0;
    for (size_t at = 0; at + kStretch <= samples.size(); at += kStretch) {
        auto stretch = samples.begin() + static_cast<long>(at);
        if (std::none_of(stretch, stretch + kStretch, [](int16_t s) { return std::abs(s) > 2000; }))
            continue;
        seconds += 1.0 / 100;
        for (auto s = at == 0 ? stretch + 1 : stretch; s < stretch + kStretch; ++s)
            crossings += (s[-1] < 0) != (*s < 0);
    }
    EXPECT_GT(seconds, 1.8) << samples.size() << " samples";
    EXPECT_NEAR(kTone, crossings / 2.0 / seconds, kTone * 0.05) << crossings / 2.0 / seconds;
}


// The player started as the device starts it, headless of nothing: its
// standard error is gathered while it runs on a thread of the test.
class RunningPlayer {
public:
    RunningPlayer(const TempDevice& device, std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), device.hostPath("\\Program Files\\TCPMP\\player.exe"));
        thread_ = std::thread([this, args, env] { result_ = RunProgram(args, env, {}, 120); });
    }
    ~RunningPlayer() { finish(); }
    // Closes it as the helper does, and waits for it.
    const ProgramResult& close() {
        if (thread_.joinable()) {
            HWND main = nullptr;
            EXPECT_TRUE(WaitFor([&] { return (main = FindWindowW(L"TCPMP_Win", L"TCPMP")) != nullptr; }));
            if (main) SendMessageW(main, WM_CLOSE, 0, 0);
        }
        return finish();
    }
    const ProgramResult& finish() {
        if (thread_.joinable()) thread_.join();
        return result_;
    }

private:
    std::thread thread_;
    ProgramResult result_;
};

std::string MakeClip(const TempDevice& device, const std::string& name, const std::string& video, int seconds,
                     bool sound) {
    std::string clip = device.hostPath(name);
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     video + ":d=" + std::to_string(seconds)};
    if (sound)
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=" +
                                                           std::to_string(seconds), "-c:a", "libmp3lame", "-ar", "22050", "-ac", "1"});
    argv.insert(argv.end(), {"-c:v", "flv1", "-g", "10", clip});
    auto made = RunProgram(argv);
    EXPECT_EQ(0, made.exitCode) << made.err;
    return clip;
}

// What the player said on standard error, without the leak checker's
// account of its suppressions that a sanitizer build adds at the exit.
std::string PlayerSaid(const std::string& err) {
    return err.substr(0, err.find("-----------------------------------------------------\nSuppressions used:"));
}

// What cannot be played says why on standard error and in the window, in
// white letters on the black picture area, until the window is closed.
TEST_F(PlayerWindow, SaysWhyInTheWindowUntilClosed) {
    device.writeFile("\\notflv.flv", "this is no video");
    RunningPlayer player(device, {"\\notflv.flv"});
    std::string window;
    ASSERT_TRUE(WaitFor([&] { return !(window = PlayerXWindow()).empty(); }));
    std::string shot = device.root() + "/why.png";
    // A small share of the window is white letters; the rest, the corner too, stays black.
    double white = 0;
    Rgb corner;
    EXPECT_TRUE(WaitFor([&] {
        if (RunProgram({"/usr/bin/import", "-window", window, shot}).exitCode != 0) return false;
        auto share = RunProgram({"/usr/bin/convert", shot, "-colorspace", "gray", "-threshold", "60%", "-format",
                                 "%[fx:mean]", "info:"});
        white = std::atof(share.out.c_str());
        corner = Pixel(shot, 2, 2);
        return white > 0.003 && white < 0.2;
    })) << white << " of the window white";
    EXPECT_TRUE(Near(corner, Rgb{0, 0, 0})) << Show(corner);
    const ProgramResult& result = player.close();
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ("player.exe: cannot play \\notflv.flv: the format rejected the input: the data is not a stream the "
              "player can read\n",
              PlayerSaid(result.err));
}

// Right and Left move 10 s on and back from the picture shown, each to the
// keyframe at or before its target (one a second in this clip).
TEST_F(PlayerWindow, ArrowKeysSeekTenSecondsToTheKeyframeBefore) {
    MakeClip(device, "\\long.flv", "testsrc=size=64x48:rate=10", 40, false);
    RunningPlayer player(device, {"\\long.flv"});
    std::string window;
    ASSERT_TRUE(WaitFor([&] { return !(window = PlayerXWindow()).empty(); }));
    const std::string logPath = "\\Program Files\\TCPMP\\player.log";
    for (const char* key : {"Right", "Right", "Left"}) {
        SCOPED_TRACE(key);
        const std::string before = device.readFile(logPath);
        TypeKey(window, key);
        std::vector<std::string> seek;
        ASSERT_TRUE(WaitFor([&] {
            seek = SearchText(device.readFile(logPath).substr(before.size()),
                              "play: seek from ([0-9]+) ms to ([0-9]+) ms, keyframe at ([0-9]+) ms\n");
            return !seek.empty();
        })) << device.readFile(logPath);
        const long from = std::stol(seek[1]), to = std::stol(seek[2]), keyframe = std::stol(seek[3]);
        const long step = std::string(key) == "Right" ? 10000 : -10000;
        // From a picture's time (a tenth of a second), 10 s on or back, to the whole second at or before.
        EXPECT_EQ(0, from % 100) << from;
        EXPECT_EQ(std::max(0L, from + step), to);
        EXPECT_EQ(to / 1000 * 1000, keyframe);
    }
    const ProgramResult& result = player.close();
    EXPECT_EQ(0, result.exitCode) << result.err;
}

// Without a sound device the player says so in one line, not the sound library's pages.
TEST_F(PlayerWindow, NoSoundDeviceIsOneLine) {
    std::string clip = MakeClip(device, "\\tone.flv", "color=c=gray:s=64x48:r=10", 1, true);
    auto run = RunProgram({device.hostPath("\\Program Files\\TCPMP\\player.exe"), "--exit-at-end", clip},
                          {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=/nonexistent/alsa.conf"}, {}, 60);
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("player.exe: no sound device; playing without sound\n", PlayerSaid(run.err));
    EXPECT_NE(std::string::npos, device.readFile("\\Program Files\\TCPMP\\player.log")
                                      .find("\nplay: sound: no sound device; playing without sound\n"));
}

// On a bare X server the keyboard goes back to the window that had it
// (the browser's address bar; here a window of the test's own) when the
// player's window closes.
TEST_F(PlayerWindow, GivesTheKeyboardBackWhenItCloses) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    const Window bar = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 40, 0, 0, 0);
    XSelectInput(display, bar, StructureNotifyMask);
    XMapWindow(display, bar);
    for (XEvent event{}; event.type != MapNotify;) XWindowEvent(display, bar, StructureNotifyMask, &event);
    XSetInputFocus(display, bar, RevertToParent, CurrentTime);
    auto focused = [display] {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(display, &window, &revert);
        return window;
    };
    ASSERT_EQ(bar, focused());
    MakeClip(device, "\\clip.flv", "testsrc=size=64x48:rate=10", 30, false);
    {
        RunningPlayer player(device, {"\\clip.flv"});
        ASSERT_TRUE(WaitFor([&] { return !PlayerXWindow().empty(); }));
        EXPECT_TRUE(WaitFor([&] { return focused() != bar; })) << "the player's window took the keyboard";
        EXPECT_EQ(0, player.close().exitCode);
    }
    EXPECT_TRUE(WaitFor([&] { return focused() == bar; })) << focused() << " has the keyboard, not " << bar;
    XDestroyWindow(display, bar);
    XCloseDisplay(display);
}


int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Picture and sound in step: the picture flashes white and the sound
// clicks at each whole second from 1 s. The flash lasts five pictures of
// 20 ms: a picture the player drops as overtaken on a busy machine leaves
// the flash to begin with the next, a frame late, rather than be lost. The offset is measured in the
// sound's own time, against what the device played, so that a loaded
// machine that delays the device delays the yardstick with it: when a flash
// shows, how far past (or short of) its click the device had played.
// SDL's disk audio driver plays a buffer by writing it to a file and
// waiting as long as it lasts; it writes through a stdio stream, so the
// file grows by the stream's whole buffer at once, at the moment the device
// writes (begins to play) the buffer that starts where the file now ends.
// Between two such growths the device plays on at an even pace. Each flash
// shows within 40 ms of its click; the worst offset is printed for make bench.
TEST_F(PlayerWindow, FlashesShowWithTheirClicks) {
    constexpr double kMaxOffset = 0.040;
    std::string clip = device.hostPath("\\flash.flv");
    auto made = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=black:s=64x48:r=50:d=6,drawbox=x=0:y=0:w=64:h=48:color=white:t=fill:"
                            "enable='lt(mod(t\\,1)\\,0.1)*gte(t\\,1)'",
                            "-f", "lavfi", "-i",
                            "aevalsrc='0.8*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.01)*gte(t\\,1)':s=22050:d=6", "-c:v",
                            "flv1", "-c:a", "adpcm_swf", "-ac", "1", clip});
    ASSERT_EQ(0, made.exitCode) << made.err;
    std::string played = device.root() + "/played.raw";
    RunningPlayer player(device, {"--exit-at-end", clip}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played});
    std::string window;
    ASSERT_TRUE(WaitFor([&] { return !(window = PlayerXWindow()).empty(); }));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    auto previous = XSetErrorHandler(IgnoreXErrors);
    const Window id = std::strtoul(window.c_str(), nullptr, 10);
    using Clock = std::chrono::steady_clock;
    struct Growth {
        Clock::time_point at;
        long size;
    };
    std::vector<Growth> growths;           // when the sound file grew, and to what
    std::vector<Clock::time_point> flashes;  // when the picture turned white
    bool white = false;
    Clock::time_point looked = Clock::now();  // when the pixel was last asked for
    for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
        struct stat info {};
        if (stat(played.c_str(), &info) == 0 && info.st_size > 0 &&
            (growths.empty() || info.st_size != growths.back().size))
            growths.push_back({Clock::now(), static_cast<long>(info.st_size)});
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, id, &attributes)) break;  // the player has gone
        if (attributes.map_state == IsViewable) {
            const auto asked = Clock::now();
            if (XImage* image = XGetImage(display, id, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes,
                                          ZPixmap)) {
                const auto seen = Clock::now();
                unsigned long pixel = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                bool lit = (pixel & 0xff) > 200 && ((pixel >> 8) & 0xff) > 200 && ((pixel >> 16) & 0xff) > 200;
                // It turned white after the last look was asked for and before this one came back.
                if (lit && !white) flashes.push_back(looked + (seen - looked) / 2);
                white = lit;
            }
            looked = asked;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    EXPECT_EQ(0, player.finish().exitCode) << player.finish().err;

    // The clicks' places in what the device played, in bytes; they are a
    // second apart in the stream, which gives the device's bytes a second.
    std::ifstream in(played, std::ios::binary);
    std::vector<int16_t> samples;
    for (int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    std::vector<long> clicks;
    long quietSince = -1000000;
    for (long i = 0; i < static_cast<long>(samples.size()); ++i) {
        if (std::abs(samples[static_cast<size_t>(i)]) < 8000) continue;
        if (i - quietSince > 2000) clicks.push_back(i * 2);
        quietSince = i;
    }
    ASSERT_EQ(5u, clicks.size());
    ASSERT_EQ(5u, flashes.size());
    const double bytesPerSecond = double(clicks.back() - clicks.front()) / double(clicks.size() - 1);
    // Where the device was playing at a moment: between the growths around it.
    auto playing = [&](Clock::time_point at) {
        auto after = std::find_if(growths.begin(), growths.end(), [&](const Growth& g) { return g.at > at; });
        if (after == growths.begin() || after == growths.end()) return -1.0;
        auto before = std::prev(after);
        const double span = std::chrono::duration<double>(after->at - before->at).count();
        const double into = std::chrono::duration<double>(at - before->at).count();
        return before->size + double(after->size - before->size) * into / span;
    };
    double worst = 0;
    for (size_t i = 0; i < clicks.size(); ++i) {
        const double at = playing(flashes[i]);
        ASSERT_GE(at, 0) << "flash " << i + 1 << " came while the device played nothing";
        // Positive: the picture came after its sound.
        const double offset = (at - double(clicks[i])) / bytesPerSecond;
        EXPECT_LE(std::fabs(offset), kMaxOffset) << "flash " << i + 1 << " is " << offset * 1000 << " ms from its click";
        if (std::fabs(offset) > std::fabs(worst)) worst = offset;
    }
    printf("player A/V offset: worst %+.0f ms over %zu flashes (+: the picture after its sound)\n", worst * 1000,
           clicks.size());
}

}  // namespace
