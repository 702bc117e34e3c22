// player.exe decoding ffmpeg-made FLV files: the frames' MD5s against
// ffmpeg's framemd5, a seek that restarts cleanly on a keyframe, and a
// corrupt packet that is skipped while playing goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "run_program.h"
#include "temp_device.h"
#include "text_match.h"

using namespace ombrix::test;

namespace {

// An FLV made by ffmpeg: FLV1 pictures of the test pattern and a tone in `audio` ("" for none).
void MakeClip(const std::string& path, const std::string& audio, double seconds = 2) {
    std::string length = std::to_string(seconds);
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=176x144:rate=15:duration=" + length};
    if (!audio.empty()) {
        std::istringstream words(audio);
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=" + length});
        argv.insert(argv.end(), {"-c:v", "flv1", "-g", "10"});
        for (std::string w; words >> w;)
            argv.push_back(w);
    } else {
        argv.insert(argv.end(), {"-c:v", "flv1", "-g", "10"});
    }
    argv.push_back(path);
    auto made = RunProgram(argv);
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

struct FrameLine {
    long ms;
    std::string md5;
};

// ffmpeg's framemd5 per stream kind ("video", "audio"), times in milliseconds.
std::map<std::string, std::vector<FrameLine>> Framemd5(const std::string& path) {
    auto ref = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-i", path, "-f", "framemd5", "-"});
    EXPECT_EQ(ref.exitCode, 0) << ref.err;
    std::map<int, std::pair<long, long>> timeBase;
    std::map<int, std::string> kind = {{0, "video"}, {1, "audio"}};
    std::map<std::string, std::vector<FrameLine>> frames;
    for (const std::string& line : OutputLines(ref.out)) {
        int stream = 0;
        long num = 0, den = 0;
        if (sscanf(line.c_str(), "#tb %d: %ld/%ld", &stream, &num, &den) == 3) timeBase[stream] = {num, den};
        if (sscanf(line.c_str(), "#media_type %d:", &stream) == 1)
            kind[stream] = line.substr(line.rfind(' ') + 1);
        if (line.empty() || line[0] == '#') continue;
        long dts = 0, pts = 0;
        char md5[64] = {};
        if (sscanf(line.c_str(), "%d, %ld, %ld, %*d, %*d, %63s", &stream, &dts, &pts, md5) != 4) continue;
        auto [n, d] = timeBase[stream];
        frames[kind[stream]].push_back({std::lround(1000.0 * pts * n / d), md5});
    }
    return frames;
}

// Our --probe --decode frame lines per stream kind.
std::map<std::string, std::vector<FrameLine>> OurFrames(const std::vector<std::string>& lines) {
    std::map<std::string, std::vector<FrameLine>> frames;
    for (const std::string& line : lines) {
        char kind[8] = {}, md5[64] = {};
        long ms = 0;
        if (sscanf(line.c_str(), "frame %7s pts=%ld md5=%63s", kind, &ms, md5) == 3)
            frames[kind].push_back({ms, md5});
    }
    return frames;
}

std::vector<std::string> Md5s(const std::vector<FrameLine>& frames) {
    std::vector<std::string> md5s;
    for (const FrameLine& f : frames)
        md5s.push_back(f.md5);
    return md5s;
}

TEST(PlayerDecode, FramesAgreeWithFfmpegFramemd5) {
    struct Case {
        const char* name;
        std::string audio;  // ffmpeg's audio options
        size_t audioFrames;  // at least
    } cases[] = {
        {"FLV1 with MP3", "-c:a libmp3lame -ar 44100 -ac 2", 10},
        {"FLV1 with the FLV ADPCM", "-c:a adpcm_swf -ar 22050 -ac 1", 3},
        {"FLV1 with PCM", "-c:a pcm_s16be -ar 11025 -ac 1", 10},
        {"FLV1 only", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDevice device;
        std::string path = device.hostPath("\\clip.flv");
        MakeClip(path, c.audio);
        auto reference = Framemd5(path);
        auto probe = RunProgram({PLAYER_EXE, "--probe", "--decode", path});
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        auto ours = OurFrames(OutputLines(probe.out));
        ASSERT_EQ(30u, reference["video"].size());
        EXPECT_EQ(Md5s(reference["video"]), Md5s(ours["video"]));
        EXPECT_EQ(Md5s(reference["audio"]), Md5s(ours["audio"]));
        EXPECT_GE(ours["audio"].size(), c.audioFrames);
        // ffmpeg counts from the file's first time stamp; ours are the tags' own.
        long offset = ours["video"].empty() ? 0 : ours["video"][0].ms - reference["video"][0].ms;
        for (size_t i = 0; i < ours["video"].size() && i < reference["video"].size(); ++i)
            EXPECT_LE(std::labs(ours["video"][i].ms - reference["video"][i].ms - offset), 1) << i;
    }
}

// Byte position of the back-pointer in front of each video tag of an FLV.
std::vector<long> VideoTags(const std::string& flv) {
    std::vector<long> tags;
    for (size_t pos = 9; pos + 15 <= flv.size();) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(flv[i]); };
        size_t size = byte(pos + 5) << 16 | byte(pos + 6) << 8 | byte(pos + 7);
        if (byte(pos + 4) == 9) tags.push_back(static_cast<long>(pos));
        pos += 15 + size;
    }
    return tags;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PlayerDecode, SeekLandsOnAKeyframeAndDecodesCleanly) {
    TempDevice device;
    std::string path = device.hostPath("\\clip.flv");
    MakeClip(path, "-c:a libmp3lame -ar 44100 -ac 1", 4);
    auto reference = Framemd5(path)["video"];
    std::vector<long> tags = VideoTags(ReadAll(path));
    ASSERT_EQ(60u, tags.size());
    // Into the middle of the third group of pictures, then back into the first.
    std::string targets = std::to_string(tags[25] + 20) + "," + std::to_string(tags[4]);
    auto probe = RunProgram({PLAYER_EXE, "--probe", "--decode", path, "--seek", targets});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    std::vector<std::string> lines = OutputLines(probe.out);
    std::vector<FrameLine> afterSeeks;
    bool seeking = false;
    for (const std::string& line : lines) {
        if (line.rfind("seek ", 0) == 0) seeking = true;
        EXPECT_EQ(std::string::npos, line.find("skip")) << line;
        if (seeking && line.rfind("frame video", 0) == 0) afterSeeks.push_back(OurFrames({line})["video"][0]);
    }
    ASSERT_EQ(2u, afterSeeks.size()) << probe.out;
    // Keyframes every 10 pictures: the 20th and the 0th, decoded exactly as ffmpeg decodes them.
    EXPECT_EQ(reference[20].md5, afterSeeks[0].md5);
    EXPECT_EQ(reference[0].md5, afterSeeks[1].md5);
}

TEST(PlayerDecode, CorruptPacketIsSkippedAndPlayingGoesOn) {
    TempDevice device;
    device.install(PLAYER_EXE, "\\Program Files\\TCPMP\\player.exe");
    device.install(CLIPDEMUX_PLG, "\\Program Files\\TCPMP\\clipdemux.plg");
    std::string path = device.hostPath("\\clip.flv");
    MakeClip(path, "-c:a libmp3lame -ar 44100 -ac 1", 1);
    std::string flv = ReadAll(path);
    std::vector<long> tags = VideoTags(flv);
    ASSERT_GT(tags.size(), 5u);
    // The picture header of the fourth picture becomes noise.
    for (int i = 0; i < 8; ++i) flv[static_cast<size_t>(tags[3] + 16 + i)] = static_cast<char>(0xA5);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << flv;

    auto played = RunProgram({device.hostPath("\\Program Files\\TCPMP\\player.exe"), "--headless", "--exit-at-end",
                              path});
    EXPECT_EQ(played.exitCode, 0) << played.err;
    std::string log = device.readFile("\\Program Files\\TCPMP\\player.log");
    EXPECT_TRUE(ombrix::test::TextHas(log, "\nplay: skipped a corrupt video packet at [0-9]+ ms: .+\n")) << log;
    const auto shown = ombrix::test::SearchText(log, "play: shown ([0-9]+) frames, dropped ([0-9]+), sound ");
    ASSERT_FALSE(shown.empty()) << log;
    EXPECT_EQ(14, std::stoi(shown[1]) + std::stoi(shown[2])) << log;
    EXPECT_NE(std::string::npos, log.find("play: read 15 video and ")) << log;
    EXPECT_NE(std::string::npos, log.find(" end -9 (end of stream)\n")) << log;
}


// A device with the player and the FLV plug-in installed.
struct InstalledPlayer {
    InstalledPlayer() {
        device.install(PLAYER_EXE, "\\Program Files\\TCPMP\\player.exe");
        device.install(CLIPDEMUX_PLG, "\\Program Files\\TCPMP\\clipdemux.plg");
    }
    // Plays `path` headless to its end; its exit status and the seconds of
    // the stream's time it played (its own count, so that a busy machine
    // does not change it; make bench times the same runs by the wall clock).
    std::pair<int, double> play(const std::string& path) {
        auto run = RunProgram({device.hostPath("\\Program Files\\TCPMP\\player.exe"), "--headless", "--exit-at-end",
                               path}, {}, {}, 30);
        auto played = SearchText(log(), "\nplay: stream time played ([0-9.]+) s\n");
        return {run.exitCode, played.empty() ? -1 : std::stod(played[1])};
    }
    std::string log() const { return device.readFile("\\Program Files\\TCPMP\\player.log"); }

    TempDevice device;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// One picture stamped seventy minutes on (the time stamp's high byte) is a
// discontinuity: the play goes on and ends in the clip's time, saying so once.
TEST(PlayerDecode, TimeStampThatJumpsIsPlayedOn) {
    InstalledPlayer player;
    std::string path = player.device.hostPath("\\clip.flv");
    MakeClip(path, "-c:a libmp3lame -ar 22050 -ac 1", 2);
    std::string flv = ReadAll(path);
    std::vector<long> tags = VideoTags(flv);
    ASSERT_GT(tags.size(), 10u);
    flv[static_cast<size_t>(tags[10] + 8)] = 0x40;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << flv;
    auto [status, seconds] = player.play(path);
    std::string log = player.log();
    EXPECT_EQ(0, status) << log;
    EXPECT_GE(seconds, 1.5) << log;
    EXPECT_LE(seconds, 2 + 2.0) << log;
    EXPECT_EQ(1u, Count(log, " time stamps jump from ")) << log;
    EXPECT_TRUE(TextHas(log, "\nplay: stream [0-9] time stamps jump from [0-9]+ ms to 419[0-9]{4} ms: played on as "
                             "one stream\n")) << log;
    EXPECT_NE(std::string::npos, log.find("\nplay: suppressed \u2026and 1 more like it\n")) << log;
}

// Mutants of a real one-second clip, stored with the fuzz corpus (made by
// fuzz_flv_mutants): each ends within the clip's length and 2 s. These are
// those of the 400 whose time stamps once kept the player waiting.
TEST(PlayerDecode, MutantsOfARealClipEndInTime) {
    InstalledPlayer player;
    for (int mutant : {1, 15, 45, 54, 151, 233, 327, 370}) {
        char name[64];
        snprintf(name, sizeof name, "/tests/fuzz/corpus/flv/mutant_%03d.flv", mutant);
        player.device.writeFile("\\Program Files\\TCPMP\\player.log", "");
        auto [status, seconds] = player.play(std::string(OMBRIX_SOURCE_DIR) + name);
        EXPECT_GE(seconds, 0) << name << "\n" << player.log();
        EXPECT_LE(seconds, 1 + 2.0) << name << "\n" << player.log();
        EXPECT_LE(status, 1) << name;
    }
}

// A stream of corrupt pictures writes a few lines and counts the rest, and
// the log keeps under its cap by dropping its older half.
TEST(PlayerDecode, LogStaysBounded) {
    InstalledPlayer player;
    std::string old;
    for (int i = 0; old.size() < 1100 * 1024; ++i) old += "an old line " + std::to_string(i) + "\n";
    player.device.writeFile("\\Program Files\\TCPMP\\player.log", old);
    std::string path = player.device.hostPath("\\clip.flv");
    MakeClip(path, "", 2);
    std::string flv = ReadAll(path);
    std::vector<long> tags = VideoTags(flv);
    ASSERT_EQ(30u, tags.size());
    for (size_t t = 0; t < tags.size(); ++t)
        if (t % 10 != 0)  // every picture but the keyframes
            for (int i = 0; i < 8; ++i) flv[static_cast<size_t>(tags[t] + 16 + i)] = static_cast<char>(0xA5);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << flv;
    EXPECT_EQ(0, player.play(path).first);
    std::string log = player.log();
    EXPECT_LE(log.size(), 1024u * 1024u);
    EXPECT_EQ(0u, log.find("(older lines dropped)\nan old line ")) << log.substr(0, 200);
    EXPECT_EQ(std::string::npos, log.find("\nan old line 0\n"));
    EXPECT_EQ(5u, Count(log, "play: skipped a corrupt video packet at ")) << log.substr(log.size() - 2000);
    EXPECT_TRUE(TextHas(log, "\nplay: suppressed \u2026and [1-9][0-9] more like it\n")) << log.substr(log.size() - 2000);
    EXPECT_NE(std::string::npos, log.find(" end -9 (end of stream)\nclose\n"));
}

// The snapshot at the exact time of a picture is that picture: it is the
// one shown then, as it is a little later, and not the one before.
TEST(PlayerDecode, SnapshotAtAPicturesTimeTakesIt) {
    TempDevice device;
    std::string path = device.hostPath("\\clip.flv");
    MakeClip(path, "", 2);
    auto probe = RunProgram({PLAYER_EXE, "--probe", "--decode", path});
    ASSERT_EQ(0, probe.exitCode) << probe.err;
    std::vector<long> times;
    auto frames = OurFrames(OutputLines(probe.out));
    for (const FrameLine& frame : frames["video"]) times.push_back(frame.ms);
    ASSERT_GT(times.size(), 8u);
    for (size_t picture : {size_t{1}, size_t{7}}) {
        SCOPED_TRACE(picture);
        auto shot = [&](long ms) {
            std::string png = device.root() + "/at" + std::to_string(ms) + ".png";
            char seconds[32];
            snprintf(seconds, sizeof seconds, "%.3f", ms / 1000.0);
            auto run = RunProgram({PLAYER_EXE, "--snapshot", seconds, png, path});
            EXPECT_EQ(0, run.exitCode) << run.err;
            return ReadAll(png);
        };
        const std::string exact = shot(times[picture]);
        ASSERT_FALSE(exact.empty());
        EXPECT_EQ(shot(times[picture] + 10), exact);
        EXPECT_NE(shot(times[picture] - 1), exact);
    }
}

}  // namespace
