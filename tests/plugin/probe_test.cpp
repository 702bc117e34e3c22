// player.exe --probe on an ffmpeg-made file against ffprobe: every packet
// line, and every seek landing on the keyframe ffprobe places before it.
#include <gtest/gtest.h>

#include <sstream>

#include "run_program.h"
#include "temp_device.h"

using ombrix::test::OutputLines;
using ombrix::test::RunProgram;
using ombrix::test::TempDevice;

namespace {

// Runs the player as a separate program and compares its printed lines with lines built from
// ffprobe's view of the same file. One run reads the file to its end and then does all the seeks
// in the order given, so each seek starts where the previous one left the reader. The output is
// therefore split at the end line: packets before it, two lines for each target after it. A second
// test pins the exit status and the exact output for files and arguments that are refused.
struct FfprobePacket {
    std::string type;
    long ms;
    // ffprobe gives the position of the tag header; the player lands on the back-pointer, 4 bytes
    // earlier.
    long pos;
    // Stays text, as it is only pasted into the expected line.
    std::string size;
    bool key;
};

std::vector<FfprobePacket> Ffprobe(const std::string& path) {
    auto probe = RunProgram({"/usr/bin/ffprobe", "-v", "error", "-fflags", "+noparse+nofillin", "-show_packets",
                             "-show_entries", "packet=codec_type,dts,pos,size,flags", "-of", "csv=p=0", path});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    std::vector<FfprobePacket> packets;
    for (const std::string& line : OutputLines(probe.out)) {
        std::istringstream fields(line);
        std::string type, dts, pos, size, flags;
        // ffprobe prints fields in its own order, not in that of the request: size comes before
        // pos.
        for (std::string* f : {&type, &dts, &size, &pos, &flags})
            std::getline(fields, *f, ',');
        packets.push_back({type, std::stol(dts), std::stol(pos), size, flags.find('K') != std::string::npos});
    }
    return packets;
}

std::string PacketLine(const FfprobePacket& p) {
    // Whole-number division drops the fraction as the plug-in does: 100 ms gives 1638, not 1638.4.
    return "packet " + p.type + " time=" + std::to_string(p.ms * 16384 / 1000) + " size=" + p.size +
           " key=" + (p.key ? "1" : "0");
}

}  // namespace

TEST(PlayerProbe, AgreesWithFfprobeAndSeeksToTheKeyframeBefore) {
    TempDevice device;
    std::string path = device.hostPath("\\probe.flv");
    auto made = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=176x144:rate=15:duration=4", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=44100:duration=4", "-c:v", "flv1", "-g", "10", "-c:a",
                            "libmp3lame", "-ar", "44100", "-ac", "2", path});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<FfprobePacket> reference = Ffprobe(path);
    ASSERT_GT(reference.size(), 50u);

    // Backward targets first (read through, the reader stands at the end), then forward ones.
    std::vector<long> targets = {reference[reference.size() / 2].pos, reference[7].pos + 100, 9,
                                 reference[reference.size() - 3].pos, 50000000};
    std::string list;
    for (long t : targets)
        list += (list.empty() ? "" : ",") + std::to_string(t);
    auto probe = RunProgram({PLAYER_EXE, "--probe", path, "--seek", list});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    std::vector<std::string> lines = OutputLines(probe.out);

    // Each seek prints a packet line as well, so collecting stops at the reference's count to keep
    // those out.
    std::vector<std::string> packets;
    for (const std::string& line : lines)
        if (line.rfind("packet ", 0) == 0 && packets.size() < reference.size())
            packets.push_back(line);
    std::vector<std::string> expected;
    for (const FfprobePacket& p : reference)
        expected.push_back(PacketLine(p));
    EXPECT_EQ(packets, expected);
    // Counted over the whole output, seeks included, so a seek must not announce a stream again.
    // The byte rate is 44100 * 2 channels * 2 bytes.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "stream audio format=0x55 channels=2 rate=44100 bits=16 byterate=176400"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "stream video fourcc=FLV1"), 1);

    auto end = std::find(lines.begin(), lines.end(), "end -9 (end of stream)");
    ASSERT_NE(end, lines.end());
    // The end line plus two lines for each of the five targets makes 11. The exact count also
    // keeps the indexing below within the output.
    ASSERT_EQ(lines.end() - end, 1 + 2 * static_cast<long>(targets.size()));
    for (size_t i = 0; i < targets.size(); ++i) {
        // The last video keyframe whose tag starts before the target; the tags' first back-pointer otherwise.
        const FfprobePacket* key = nullptr;
        // The packets are in file order, so the last match is the nearest keyframe. A target
        // exactly on a keyframe's back-pointer selects the one before.
        for (const FfprobePacket& p : reference)
            if (p.type == "video" && p.key && p.pos - 4 < targets[i])
                key = &p;
        long landing = key ? key->pos - 4 : 9;
        EXPECT_EQ(end[1 + 2 * i], "seek " + std::to_string(targets[i]) + " -> " + std::to_string(landing));
        // The first packet read after a seek is the keyframe itself, or the file's first packet
        // when the landing is at 9.
        EXPECT_EQ(end[2 + 2 * i], key ? PacketLine(*key) : PacketLine(reference[0]));
    }
}

TEST(PlayerProbe, ReportsWhatItCannotRead) {
    TempDevice device;
    // A 9-byte header, a back-pointer, an 11-byte tag header announcing 5 bytes, and only the
    // codec byte 0x14. The codec is refused before the absent payload matters, and no stream line
    // is printed.
    device.writeFile("\\clip.flv", std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0\x09\0\0\x05\0\0\0\0\0\0\0\x14", 25));
    device.writeFile("\\page.flv", "<html></html>");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"--probe", device.hostPath("\\clip.flv")}, 1, "end -5 (the data is not a stream the player can read)\n"},  // codec id 4
        {{"--probe", device.hostPath("\\page.flv")}, 1, "end -5 (the data is not a stream the player can read)\n"},
        {{"--probe", device.hostPath("\\none.flv")}, 1, "end -6 (not found)\n"},
        {{"--probe", device.hostPath("\\clip.flv"), "--seek", "12,x"}, 2, ""},
        {{"--probe"}, 2, ""},
    };
    // Status 1 stands for a file that could not be read, with the reason on the end line. Status 2
    // stands for unusable arguments: the bad seek list leaves the output empty although its file
    // would produce an end line.
    for (const Case& c : cases) {
        std::vector<std::string> argv = {PLAYER_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, c.status) << c.args.back();
        EXPECT_EQ(run.out, c.out) << c.args.back();
    }
}
