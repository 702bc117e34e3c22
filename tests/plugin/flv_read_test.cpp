// Reading FLV files built byte by byte: the header, the tag walk, the
// stream descriptions from the codec bytes, times, keyframes and failures.
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <climits>

#include "flv_builder.h"
#include "flv_session.h"

using ombrix::test::FlvBuilder;
using ombrix::test::FlvSession;
using ombrix::test::TempDevice;

// Runs hand-made FLV bytes through the host's open and read calls and checks the results, packets,
// stream records and index entries that come back. FlvBuilder puts the tags together; FlvSession
// writes the bytes to a TempDevice, opens them and reads through Next() or ReadAll(). A tag
// position from the builder is that of the four-byte back-pointer ahead of the tag header, which
// is also where the reader stands after opening. Reader position, stream records and index belong
// to one session, so each file case opens its own. ScaleDiv is tested alone first, because later
// tests use it for expected times.
TEST(FlvFields, ScaleDivFormsA64BitProductAndTruncates) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {1000, 16384, 1000, 16384},
        {500, 16384, 1000, 8192},
        {16777215, 16384, 1000, 274877890},        // the largest 24-bit time stamp
        {INT_MAX, 50000, INT_MAX, 50000},          // product beyond 32 bits
        {-1000, 16384, 1000, -16384},
        {7, 3, 0, 0},                              // no divisor
        {INT_MAX, 4, 1, static_cast<int>(0xFFFFFFFCu)},  // truncated to 32 bits
    };
    // The largest time stamp gives 274877890.56 and loses its fraction. INT_MAX * 4 is
    // 0x1FFFFFFFC, too wide for an int, so the low 32 bits remain: -4.
    for (const Case& c : cases)
        EXPECT_EQ(ScaleDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(FlvInit, HeaderSizeSetsWhereTheTagsBegin) {
    TempDevice device;
    for (uint32_t headerSize : {9u, 13u}) {
        FlvBuilder file(headerSize, headerSize - 9);
        size_t first = file.Video(40, true);
        std::string bytes = file.Finish();
        FlvSession s(device, bytes);
        ASSERT_EQ(s.openResult, ERR_NONE);
        EXPECT_EQ(s.flv()->dataOffset, static_cast<int32_t>(headerSize));
        EXPECT_EQ(static_cast<size_t>(s.Pos()), first);
        EXPECT_EQ(static_cast<size_t>(s.format->FileSize), bytes.size());
        // Opening stops before the first tag, so no keyframe has been offered to the index yet.
        EXPECT_EQ(s.flv()->keyCount, 0);
        EXPECT_EQ(s.Next().time, ScaleDiv(40, 16384, 1000));
    }
}

TEST(FlvInit, RejectsShortAndForeignFiles) {
    TempDevice device;
    struct Case {
        std::string bytes;
        int expected;
    } cases[] = {
        {"", ERR_END_OF_FILE},
        {"FL", ERR_END_OF_FILE},
        {"FLX\x01\x05\0\0\0\x09", ERR_INVALID_DATA},
        {"RIFF0000WAVE", ERR_INVALID_DATA},
        {std::string("FLV\x01\x05\0\0", 7), ERR_END_OF_FILE},          // header size cut short
        {std::string("FLV\x01\x05\x80\0\0\0", 9), ERR_INVALID_DATA},  // header size beyond any position
    };
    // A plain literal ends at its first zero byte, so the FLX case holds just five bytes. It still
    // expects ERR_INVALID_DATA: the signature must be judged before the header size is missed.
    // Cases that need their zeros pass an explicit length.
    for (const Case& c : cases) {
        FlvSession s(device, c.bytes);
        EXPECT_EQ(s.openResult, c.expected) << testing::PrintToString(c.bytes);
        EXPECT_EQ(s.format, nullptr);
    }
}

TEST(FlvRead, CodecBytesGiveTheStreamDescriptions) {
    TempDevice device;
    struct Case {
        int type, codec;
        packetformat expected;
    };
    // Starts from a zeroed struct because the result is compared with memcmp, where a field left
    // unset here counts too. ByteRate takes two bytes per sample: 44100 * 2 * 2 = 176400 for the
    // first case.
    auto audio = [](int tag, int channels, int rate) {
        packetformat f{};
        f.Type = PACKET_AUDIO;
        f.Format.Audio = {tag, channels, rate, 16, 15};
        f.ByteRate = rate * channels * 2;
        return f;
    };
    packetformat video{};
    video.Type = PACKET_VIDEO;
    video.Format.Video.FourCC = FOURCC('F', 'L', 'V', '1');
    video.Format.Video.PixelFlags = 0x81;
    // In the audio byte the high nibble is the codec, followed by two rate bits, the size bit and
    // the stereo bit. 0x16 is 0001 01 1 0: ADPCM, rate index 1, mono. Both video bytes carry codec
    // 2 and differ only in the frame type, which must not alter the description.
    Case cases[] = {
        {8, 0x2F, audio(0x55, 2, 44100)},  // MP3, rate index 3, 16-bit, stereo
        {8, 0x02, audio(1, 1, 5512)},      // PCM, rate index 0, sample-size bit ignored
        {8, 0x16, audio(2, 1, 11025)},     // ADPCM, rate index 1
        {8, 0x29, audio(0x55, 2, 22050)},  // MP3, rate index 2, 8-bit says nothing
        {9, 0x12, video},
        {9, 0x22, video},
    };
    for (const Case& c : cases) {
        FlvBuilder file;
        file.Tag(c.type, 0, c.codec, 8);
        FlvSession s(device, file.Finish());
        ASSERT_EQ(s.Next().result, ERR_NONE) << c.codec;
        ASSERT_EQ(s.prepared.size(), 1u);
        EXPECT_EQ(memcmp(&s.prepared[0], &c.expected, sizeof(packetformat)), 0) << "codec byte " << c.codec;
        EXPECT_TRUE(s.format->Streams[0]->Prepared);
    }
}

TEST(FlvRead, PacketsCarryPayloadTimeAndKeyFlag) {
    TempDevice device;
    FlvBuilder file;
    file.Tag(18, 0, -1, 40);          // script data
    file.Tag(8, 0, -1, 0);            // zero-size tag
    file.Video(1000, true, 5);
    file.Audio(500, 0x2F, 3);
    file.Tag(9, 0x123456, 0x22, 7, 0x01);  // the extension byte is not read
    FlvSession s(device, file.Finish());
    auto packets = s.ReadAll();
    EXPECT_EQ(s.lastResult, ERR_END_OF_FILE);
    ASSERT_EQ(packets.size(), 3u);
    // Streams are numbered as their records are made. The empty audio tag comes earlier in the
    // file but makes no record, or video would be stream 1 here.
    EXPECT_EQ(packets[0].stream, 0);
    EXPECT_EQ(packets[0].time, 16384);
    EXPECT_EQ(packets[0].size, 5);
    EXPECT_EQ(packets[0].key, 1);
    EXPECT_EQ(packets[1].stream, 1);
    EXPECT_EQ(packets[1].time, 8192);
    EXPECT_EQ(packets[1].size, 3);
    EXPECT_EQ(packets[1].key, 1);  // audio keeps the host's value
    EXPECT_EQ(packets[2].stream, 0);
    EXPECT_EQ(packets[2].time, ScaleDiv(0x123456, 16384, 1000));
    EXPECT_EQ(packets[2].key, 0);
    EXPECT_EQ(s.format->StreamCount, 2);
    // The payload follows the codec byte, untouched.
    const std::string& bytes = file.Bytes();
    // find() locates an empty string in any text, so the size check below is needed to catch a
    // packet without data.
    EXPECT_NE(bytes.find(packets[2].data), std::string::npos);
    EXPECT_EQ(packets[2].data.size(), 7u);
}

TEST(FlvRead, TimeStampsUseTwentyFourBitsAndWrap) {
    TempDevice device;
    FlvBuilder file;
    file.Audio(0xFFFFFF);
    file.Tag(8, 0, 0x2F, 16, 0x01);  // 16777.216 s: the extension byte would say so
    FlvSession s(device, file.Finish());
    EXPECT_EQ(s.Next().time, 274877890);
    EXPECT_EQ(s.Next().time, 0);
}

TEST(FlvRead, EndOfDataInsideATagHeader) {
    TempDevice device;
    FlvBuilder file;
    file.Audio(0);
    std::string bytes = file.Finish() + std::string("\x08\x00\x00", 3);
    FlvSession s(device, bytes);
    EXPECT_EQ(s.Next().result, ERR_NONE);
    EXPECT_EQ(s.Next().result, ERR_END_OF_FILE);
    // The end is reported again on a repeated call, so a caller may ask once more without getting
    // a stale packet.
    EXPECT_EQ(s.Next().result, ERR_END_OF_FILE);
}

TEST(FlvRead, PayloadCutByTheEndOfDataIsHandedOutShort) {
    TempDevice device;
    FlvBuilder file;
    file.Audio(0, 0x2F, 100);
    // The built bytes end with the tag's payload, so dropping 60 leaves 40 of its 100 bytes.
    std::string bytes = file.Bytes().substr(0, file.Size() - 60);
    FlvSession s(device, bytes);
    auto p = s.Next();
    EXPECT_EQ(p.result, ERR_NONE);
    EXPECT_EQ(p.size, 40);
    EXPECT_EQ(s.Next().result, ERR_END_OF_FILE);
}

TEST(FlvRead, UnsupportedCodecsAreRejectedOnTheirFirstTag) {
    TempDevice device;
    for (auto [type, codec] : {std::pair{9, 0x14}, std::pair{8, 0xAF}, std::pair{8, 0x3F}}) {
        FlvBuilder file;
        // When the tag is refused, 4 bytes of back-pointer, 11 of tag header and the codec byte
        // have been read, which puts the reader at first + 16.
        size_t first = file.Tag(type, 0, codec, 10);
        file.Tag(type, 40, codec, 6);
        FlvSession s(device, file.Finish());
        EXPECT_EQ(s.Next().result, ERR_INVALID_DATA) << codec;
        // The reader stands right behind the codec byte; the record stays, unprepared.
        EXPECT_EQ(static_cast<size_t>(s.Pos()), first + 4 + 11 + 1);
        ASSERT_EQ(s.format->StreamCount, 1);
        EXPECT_FALSE(s.format->Streams[0]->Prepared);
        EXPECT_EQ(s.prepared.size(), 0u);
        // Later tags of that kind come out as packets of that record.
        Reader_Skip(&s.format->Reader, 10);
        // The skip passed the refused tag's 10 payload bytes, which would otherwise be taken for a
        // back-pointer and header. The record now exists, so the same codec byte no longer leads
        // to a refusal.
        auto p = s.Next();
        EXPECT_EQ(p.result, ERR_NONE);
        EXPECT_EQ(p.stream, 0);
        EXPECT_EQ(p.size, 6);
    }
}

TEST(FlvRead, NoStreamRecordMeansNoPacket) {
    TempDevice device;
    FlvBuilder file;
    file.Video(0, true);
    file.Audio(0);
    FlvSession s(device, file.Finish());
    // Set up to spare the first stream record, the video's, and to fail the next one, the audio's.
    CeSeamFail("Format_AddStream", 0, 1, 1);
    EXPECT_EQ(s.Next().result, ERR_NONE);
    EXPECT_EQ(s.Next().result, ERR_OUT_OF_MEMORY);
    EXPECT_EQ(s.format->StreamCount, 1);
}

TEST(FlvRead, KeyframesOfferTheirBackPointerBeforeSkippedTags) {
    TempDevice device;
    FlvBuilder file;
    // The index refuses positions within the first fiftieth of the file; 4000 bytes of audio push
    // the following tags well past it.
    file.Audio(0, 0x2F, 4000);
    size_t skipped = file.Tag(18, 0, -1, 30);
    file.Tag(9, 0, -1, 0);
    file.Video(40, true);
    FlvSession s(device, file.Finish());
    s.ReadAll();
    // The read that delivers the keyframe starts at the script tag and passes the empty video tag
    // on its way. The index gets the position where that read began, not the keyframe's own.
    EXPECT_EQ(s.Index(), std::vector<filepos_t>{static_cast<filepos_t>(skipped)});
}
