// The keyframe index rule and the seek hook, on files built byte by byte
// whose keyframe positions the tests know.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "flv_builder.h"
#include "flv_session.h"
#include "memory_input.h"

using ombrix::test::FlvBuilder;
using ombrix::test::FlvSession;
using ombrix::test::MemoryInput;
using ombrix::test::TempDevice;

namespace {

// A clip of `videos` video tags of 1000 bytes, an audio tag after each, a
// keyframe every fifth video tag; `keys` gets the keyframes' positions.
std::string Clip(int videos, std::vector<filepos_t>& keys) {
    FlvBuilder file;
    file.Tag(18, 0, -1, 200);
    for (int i = 0; i < videos; ++i) {
        size_t at = file.Video(i * 40, i % 5 == 0, 1000);
        if (i % 5 == 0)
            keys.push_back(static_cast<filepos_t>(at));
        file.Audio(i * 40, 0x2F, 400);
    }
    return file.Finish();
}

// Spoils the tag at `tagPos` on disk: its data size now runs past the end of
// the file, so a scan that reaches it ends there, never beyond.
void SpoilTag(const std::string& hostPath, filepos_t tagPos) {
    std::fstream f(hostPath, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(tagPos + 5);
    f.write("\xff\xff\xff", 3);
}

// Spoils the first tag: a scan that starts there meets no keyframe.
void SpoilFirstTag(const std::string& hostPath, filepos_t dataOffset) { SpoilTag(hostPath, dataOffset); }

// The last keyframe before `target`.
filepos_t KeyBefore(const std::vector<filepos_t>& keys, filepos_t target) {
    filepos_t found = 0;
    for (filepos_t key : keys)
        if (key < target)
            found = key;
    return found;
}

}  // namespace

TEST(FlvIndex, RuleAdmitsTheKthEntryBeyondKFiftieths) {
    FlvFormat f{};
    f.Format.FileSize = 50000;
    struct Step {
        filepos_t position;
        int count;
    } steps[] = {{0, 0}, {1000, 0}, {1001, 1}, {1500, 1}, {2000, 1}, {2001, 2}, {45000, 3}, {30000, 4}};
    for (const Step& s : steps) {
        AddKeyframe(&f, s.position, 0);
        EXPECT_EQ(f.keyCount, s.count) << s.position;
    }
    // Entries keep the order in which they came, a smaller one behind a larger.
    EXPECT_EQ(std::vector<filepos_t>(f.keyIndex, f.keyIndex + 4), (std::vector<filepos_t>{1001, 2001, 45000, 30000}));
}

TEST(FlvIndex, PositionsInsideTheFileFillAtMostFortyNineSlots) {
    FlvFormat f{};
    f.Format.FileSize = 1234567;
    for (filepos_t p = 0; p < f.Format.FileSize; p += 97)
        AddKeyframe(&f, p, 0);
    EXPECT_EQ(f.keyCount, 49);
    for (int k = 0; k < f.keyCount; ++k)
        EXPECT_GT(ScaleDiv(f.keyIndex[k], 50000, f.Format.FileSize), (k + 1) * 1000);
    AddKeyframe(&f, f.Format.FileSize * 2, 0);  // only a position beyond the file would take slot 50
    EXPECT_EQ(f.keyCount, 50);
    AddKeyframe(&f, f.Format.FileSize * 3, 0);
    EXPECT_EQ(f.keyCount, 50);
}

TEST(FlvIndex, UnsizedInputIsNeverIndexed) {
    FlvFormat f{};
    for (filepos_t p : {0, 100, 100000, 2000000000})
        AddKeyframe(&f, p, 0);
    EXPECT_EQ(f.keyCount, 0);
}

TEST(FlvIndex, ReadingTheFileSpreadsTheIndexOverIt) {
    TempDevice device;
    std::vector<filepos_t> keys;
    FlvSession s(device, Clip(600, keys));
    s.ReadAll();
    std::vector<filepos_t> index = s.Index();
    EXPECT_EQ(index.size(), 49u);
    for (size_t k = 0; k < index.size(); ++k) {
        EXPECT_NE(std::find(keys.begin(), keys.end(), index[k]), keys.end());
        EXPECT_GT(ScaleDiv(index[k], 50000, s.format->FileSize), static_cast<int>(k + 1) * 1000);
        if (k > 0) {
            EXPECT_GT(index[k], index[k - 1]);
        }
    }
    EXPECT_GT(ScaleDiv(keys[0], 50000, s.format->FileSize), 0);
    EXPECT_NE(index.front(), keys[0]);  // within the first fiftieth
}

TEST(FlvSeek, FromTheStartLandsOnTheLastKeyframeBeforeTheTarget) {
    TempDevice device;
    std::vector<filepos_t> keys;
    std::string clip = Clip(100, keys);
    struct Case {
        filepos_t target;
        filepos_t expected;
    } cases[] = {
        {keys[3] + 1, keys[3]},
        {keys[3], keys[2]},  // a keyframe at the target is not before it
        {keys[7] - 1, keys[6]},
        {keys[0] + 1, keys[0]},
        {9, 9},  // nothing before the first tag: the start of the tags
    };
    for (const Case& c : cases) {
        FlvSession s(device, clip);
        EXPECT_EQ(Format_SeekPos(s.format, c.target), ERR_NONE);
        EXPECT_EQ(s.Pos(), c.expected) << c.target;
        EXPECT_EQ(s.format->SeekCount, 1);
        auto p = s.Next();
        EXPECT_EQ(p.result, ERR_NONE);
        EXPECT_EQ(p.key, 1);
    }
}

TEST(FlvSeek, BackwardJumpsToTheIndexEntryBeforeTheTarget) {
    TempDevice device;
    std::vector<filepos_t> keys;
    FlvSession s(device, Clip(600, keys));
    s.ReadAll();
    std::vector<filepos_t> index = s.Index();
    SpoilFirstTag(s.HostPath(), s.flv()->dataOffset);
    filepos_t target = keys[keys.size() / 2] + 1;
    ASSERT_LT(index[1], target);
    // Only the last entry below the target gets past this one.
    SpoilTag(s.HostPath(), index[1]);
    Format_SeekPos(s.format, target);
    EXPECT_EQ(s.Pos(), keys[keys.size() / 2]);
    EXPECT_EQ(s.Index(), index);
}

TEST(FlvSeek, TargetBeyondEveryEntryScansFromTheLastSlot) {
    TempDevice device;
    std::vector<filepos_t> keys;
    FlvSession s(device, Clip(600, keys));
    s.ReadAll();
    SpoilFirstTag(s.HostPath(), s.flv()->dataOffset);
    filepos_t last = s.Index().back();
    ASSERT_LT(last, keys.back());
    // A scan from anywhere but the last slot stops here.
    const filepos_t spoiled = s.Index()[s.Index().size() - 3];
    ASSERT_GT(spoiled, keys[keys.size() / 2] + 1);
    SpoilTag(s.HostPath(), spoiled);
    // Backward from the end of the file, and forward from before the last entry.
    Format_SeekPos(s.format, keys.back() + 1);
    EXPECT_EQ(s.Pos(), keys.back());
    Format_SeekPos(s.format, keys[keys.size() / 2] + 1);
    Format_SeekPos(s.format, keys.back() + 1);
    EXPECT_EQ(s.Pos(), keys.back());
}

TEST(FlvSeek, ForwardJumpsToTheIndexEntryBeforeTheTarget) {
    TempDevice device;
    std::vector<filepos_t> keys;
    FlvSession s(device, Clip(600, keys));
    s.ReadAll();
    const std::vector<filepos_t> index = s.Index();
    // Back near the start, then forward to just before an entry.
    Format_SeekPos(s.format, index[2] + 1);
    ASSERT_EQ(s.Pos(), index[2]);
    const filepos_t target = index[11] - 1;
    ASSERT_LT(index[10], KeyBefore(keys, target));
    // A scan from the current position stops here.
    SpoilTag(s.HostPath(), index[5]);

    Format_SeekPos(s.format, target);
    EXPECT_EQ(s.Pos(), KeyBefore(keys, target));
    EXPECT_EQ(s.Index(), index);
}

TEST(FlvSeek, ScanAddsTheKeyframesItPasses) {
    TempDevice device;
    std::vector<filepos_t> keys;
    FlvSession s(device, Clip(600, keys));
    ASSERT_EQ(s.flv()->keyCount, 0);
    const filepos_t target = keys[60] + 1;
    Format_SeekPos(s.format, target);
    ASSERT_EQ(s.Pos(), keys[60]);

    // What the index rule admits of the keyframes up to the target.
    FlvFormat expected{};
    expected.Format.FileSize = s.format->FileSize;
    for (filepos_t key : keys)
        if (key < target)
            AddKeyframe(&expected, key, 0);
    ASSERT_GT(expected.keyCount, 10);
    EXPECT_EQ(s.Index(), std::vector<filepos_t>(expected.keyIndex, expected.keyIndex + expected.keyCount));
}

TEST(FlvSeek, EndOfDataDuringTheScanLandsOnTheLastKeyframeMet) {
    TempDevice device;
    std::vector<filepos_t> keys;
    FlvSession s(device, Clip(100, keys));
    Format_SeekPos(s.format, s.format->FileSize + 5000);
    EXPECT_EQ(s.Pos(), keys.back());
}

TEST(FlvSeek, BeforeEveryEntryScansFromTheStartOfTheTags) {
    TempDevice device;
    std::vector<filepos_t> keys;
    FlvSession s(device, Clip(600, keys));
    s.ReadAll();
    ASSERT_GT(s.Index().front(), keys[1]);
    Format_SeekPos(s.format, keys[1] + 1);
    EXPECT_EQ(s.Pos(), keys[1]);
}

TEST(FlvSeek, AudioOnlyFilesAlwaysRestartAtTheFirstTag) {
    TempDevice device;
    FlvBuilder file;
    for (int i = 0; i < 200; ++i)
        file.Audio(i * 26, 0x2F, 400);
    FlvSession s(device, file.Finish());
    for (int i = 0; i < 50; ++i)
        s.Next();
    for (filepos_t target : {filepos_t(40000), filepos_t(5000), filepos_t(90000), filepos_t(9)}) {
        Format_SeekPos(s.format, target);
        EXPECT_EQ(s.Pos(), 9) << target;
    }
}

TEST(FlvSeek, ForwardWithoutIndexScansOnlyFromTheCurrentPosition) {
    TempDevice device;
    FlvBuilder file;
    file.Audio(0, 0x2F, 400);
    // Inside the first fiftieth, so never indexed; a scan from the start would find it.
    size_t firstKey = file.Video(0, true, 100);
    for (int i = 0; i < 300; ++i)
        file.Audio(i * 26, 0x2F, 400);
    size_t lateKey = file.Video(8000, true, 100);
    file.Audio(8000, 0x2F, 400);
    FlvSession s(device, file.Finish());
    for (int i = 0; i < 20; ++i)
        s.Next();
    ASSERT_EQ(s.flv()->keyCount, 0);
    filepos_t here = s.Pos();
    ASSERT_GT(here, static_cast<filepos_t>(firstKey));
    // No keyframe between here and the target: back to the start of the tags.
    ASSERT_GT(static_cast<filepos_t>(firstKey), 9);
    Format_SeekPos(s.format, here + 20000);
    EXPECT_EQ(s.Pos(), 9);
    // A keyframe on the way is found.
    for (int i = 0; i < 20; ++i)
        s.Next();
    Format_SeekPos(s.format, static_cast<filepos_t>(lateKey) + 1);
    EXPECT_EQ(s.Pos(), static_cast<filepos_t>(lateKey));
}

TEST(FlvSeek, ScanReadsNoMoreTagsThanOneIndexGapHolds) {
    // Equal keyframe tags of `tagSize` bytes. Reading the file fills the index
    // with the first keyframe beyond each fiftieth, so two neighbouring entries,
    // the start of the tags and the first entry, and the last entry and the
    // end of the file all lie at most a fiftieth plus one tag apart. A seek
    // scans from the entry on the near side of its target, so it reads the
    // headers of at most that many tags, one more when it meets the end.
    FlvBuilder file;
    std::vector<filepos_t> tags;
    for (int i = 0; i < 1000; ++i)
        tags.push_back(static_cast<filepos_t>(file.Video(i * 40, true, 100)));
    const filepos_t tagSize = tags[1] - tags[0];
    const std::string bytes = file.Finish();
    const filepos_t fileSize = static_cast<filepos_t>(bytes.size());
    const size_t bound = static_cast<size_t>(fileSize / 50 / tagSize) + 3;

    // Reads of at most 16 bytes, and a scan that skips each tag's data by
    // seeking past what is buffered: every tag header the scan reads costs
    // a read of its own, at that tag.
    ASSERT_EQ(DLLRegister(CONTEXT_VERSION), ERR_NONE);
    std::vector<filepos_t> reads;
    format_base* format = nullptr;
    auto* input = new MemoryInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 16, &reads);
    ASSERT_EQ(Format_Open(FLV_CLASS, input, nullptr, nullptr, &format), ERR_NONE);
    auto* flv = reinterpret_cast<FlvFormat*>(format);
    for (;;) {
        format_packet packet;
        const int result = Format_Read(format, &packet);
        Ref_Release(&packet.Data);
        if (result != ERR_NONE)
            break;
    }
    ASSERT_EQ(flv->keyCount, 49);
    const std::vector<filepos_t> index(flv->keyIndex, flv->keyIndex + flv->keyCount);

    // In the order given, so that each seek starts where the one before ended:
    // backward and forward, into the widest gaps, before the first entry and
    // beyond the last.
    const filepos_t targets[] = {
        tags[500] + 1,      // backward from the end of the file
        index[40] - 1,      // forward, to the far end of a gap
        index[3] + 1,       // backward, to the near end of a gap
        index[0] - 1,       // before every entry: from the start of the tags
        index[47] + 60,     // forward across nearly the whole file
        index[48] - 1,
        fileSize - 5,       // beyond the last entry
        index[1] + 1,
        fileSize + 4000,    // beyond the end of the data
    };
    for (filepos_t target : targets) {
        reads.clear();
        Format_SeekPos(format, target);
        // The tags whose bytes the scan fetched.
        std::set<size_t> read;
        for (filepos_t at : reads)
            read.insert(static_cast<size_t>(std::upper_bound(tags.begin(), tags.end(), at) - tags.begin()));
        EXPECT_LE(read.size(), bound) << "target " << target;
        EXPECT_EQ(Reader_FilePos(&format->Reader), KeyBefore(tags, std::min(target, fileSize))) << "target " << target;
        EXPECT_GE(read.size(), 1u);
    }
    Format_Close(format);
}
