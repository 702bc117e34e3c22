// Files made by ffmpeg, read through the host and the FLV class, compared
// packet by packet with what ffprobe reads in them.
#include <gtest/gtest.h>

#include <sstream>

#include "flv_session.h"
#include "run_program.h"

using ombrix::test::FlvSession;
using ombrix::test::RunProgram;
using ombrix::test::TempDevice;

namespace {

// Encodes short clips with ffmpeg, one for each audio codec tried, and checks that the plug-in and
// ffprobe agree on them. Both sides are reduced to lists of this struct, whose equality lets whole
// lists be compared and whose stream operator makes a mismatch readable. The stream descriptions
// are checked afterwards, since they are complete only once packets of both kinds have been read.
// Both programs must be present in /usr/bin.
struct ProbedPacket {
    int type;
    tick_t time;
    int size;
    bool_t key;
    bool operator==(const ProbedPacket&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ProbedPacket& p) {
    return os << (p.type == PACKET_AUDIO ? "audio" : "video") << " time=" << p.time << " size=" << p.size
              << " key=" << p.key;
}

// ffprobe's packets, with times turned into the host's unit the way the plug-in turns them.
std::vector<ProbedPacket> Ffprobe(const std::string& path) {
    // noparse and nofillin keep ffprobe from reframing packets or filling in missing values, so
    // sizes and times are those stored in the file.
    auto probe = RunProgram({"/usr/bin/ffprobe", "-v", "error", "-fflags", "+noparse+nofillin", "-show_packets",
                             "-show_entries", "packet=codec_type,dts,size,flags", "-of", "csv=p=0", path});
    // ASSERT macros need a void function, so a failed run goes on from here; the caller's check on
    // the packet count stops the test.
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    std::vector<ProbedPacket> packets;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string type, dts, size, flags;
        std::getline(fields, type, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, size, ',');
        std::getline(fields, flags, ',');
        // 67 ms becomes 1097, the fraction of 1097.728 being dropped. std::stoi throws if a field
        // is not a number.
        packets.push_back({type == "audio" ? PACKET_AUDIO : PACKET_VIDEO, ScaleDiv(std::stoi(dts), 16384, 1000),
                           std::stoi(size), flags.find('K') != std::string::npos});
    }
    return packets;
}

}  // namespace

TEST(FlvReference, FfmpegFilesReadAsFfprobeReadsThem) {
    struct Case {
        const char* encoder;
        const char* rate;
        const char* channels;
        int formatTag;
        int sampleRate;
    } cases[] = {
        {"libmp3lame", "44100", "2", AUDIOFMT_MP3, 44100},
        {"adpcm_swf", "22050", "1", AUDIOFMT_ADPCM, 22050},
        {"pcm_s16be", "11025", "1", AUDIOFMT_PCM, 11025},
    };
    for (const Case& c : cases) {
        TempDevice device;
        std::string path = device.hostPath("\\ref.flv");
        // At most 12 frames lie between keyframes, so the 45 frames include keyframes and others,
        // and both values of the key flag get compared.
        auto made = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=176x144:rate=15:duration=3", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "flv1", "-g", "12", "-c:a",
                                c.encoder, "-ar", c.rate, "-ac", c.channels, path});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        std::vector<ProbedPacket> expected = Ffprobe(path);
        // Three seconds at 15 frames make 45 video packets, so more than 50 means that audio is
        // there too.
        ASSERT_GT(expected.size(), 50u);

        // The session writes these bytes to a file of its own, \clip.flv, and leaves ffmpeg's file
        // alone.
        FlvSession s(device, device.readFile("\\ref.flv"));
        ASSERT_EQ(s.openResult, ERR_NONE);
        std::vector<ProbedPacket> got;
        for (const auto& p : s.ReadAll())
            got.push_back({s.format->Streams[p.stream]->Format.Type, p.time, p.size, p.key});
        EXPECT_EQ(s.lastResult, ERR_END_OF_FILE);
        EXPECT_EQ(got, expected) << c.encoder;

        ASSERT_EQ(s.prepared.size(), 2u);
        // Told apart by type, because the order of the two depends on which stream's tag comes
        // first in the file.
        for (const packetformat& f : s.prepared) {
            if (f.Type == PACKET_VIDEO) {
                EXPECT_EQ(f.Format.Video.FourCC, FOURCC('F', 'L', 'V', '1'));
            } else {
                EXPECT_EQ(f.Format.Audio.Format, c.formatTag) << c.encoder;
                EXPECT_EQ(f.Format.Audio.SampleRate, c.sampleRate) << c.encoder;
                EXPECT_EQ(f.Format.Audio.Channels, std::stoi(c.channels)) << c.encoder;
            }
        }
    }
}
