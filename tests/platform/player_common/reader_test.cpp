// The host's reader over a file input: every operation against the file's
// own bytes, across block refills, with packet references that outlive them.
#include <ce/player/common.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "temp_device.h"

using ombrix::test::TempDevice;

namespace {

// A file of `size` bytes whose content shows where each byte stood.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) {
        // The unsigned arithmetic wraps at 2^32, and the fixed start value gives the same bytes on
        // each run.
        x = x * 1103515245 + 12345;
        // The top byte is taken because the low byte of such a generator repeats every 256 bytes,
        // which could hide a read from the wrong place.
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// A format object of a bare test class gives the reader its input.
int CreateBare(void* node) {
    // Init reports success without touching the input, so the reader has not been moved when a
    // test takes over. The lambda captures nothing and so converts to a plain function pointer.
    static_cast<format_base*>(node)->Init = [](format_base*) { return ERR_NONE; };
    return ERR_NONE;
}

// A test calls Open before it uses reader or content. The reader is part of the format object, so
// it is gone once TearDown has closed the format; references still held must be released before
// then.
class ReaderTest : public testing::Test {
protected:
    void Open(const std::string& bytes) {
        static const nodedef bare = {static_cast<int>(sizeof(format_base)), FOURCC('T', 'E', 'S', 'T'),
                                     FORMAT_CLASS, 0, CreateBare};
        // Tests that share a process register the same class again, and ERR_NONE is expected each
        // time.
        ASSERT_EQ(NodeRegisterClass(&bare), ERR_NONE);
        content = bytes;
        device.writeFile("\\data.bin", bytes);
        stream_input* input = nullptr;
        ASSERT_EQ(Input_Open(L"\\data.bin", &input), ERR_NONE);
        ASSERT_EQ(Format_Open(bare.Class, input, nullptr, nullptr, &format), ERR_NONE);
        reader = &format->Reader;
    }
    void TearDown() override { Format_Close(format); }
    std::string Expect(filepos_t pos, int length) const {
        // substr throws for a start beyond the end, hence the check. A length that runs past the
        // end is cut by substr itself, which matches a short read.
        if (pos >= static_cast<filepos_t>(content.size()))
            return {};
        return content.substr(pos, length);
    }

    TempDevice device;
    std::string content;
    format_base* format = nullptr;
    format_reader* reader = nullptr;
};

}  // namespace

TEST_F(ReaderTest, MixedOperationsAgreeWithTheFile) {
    Open(Pattern(1500 * 1024));
    const filepos_t size = static_cast<filepos_t>(content.size());
    // A fixed seed repeats the same steps on each run, so the step number in a failure message can
    // be reproduced.
    std::mt19937 random(7);
    filepos_t pos = 0;
    // The test keeps its own model of position and end flag, updates it beside each call and
    // compares both after each step.
    bool eof = false;  // sticky until a seek
    // Reads and skips stop at the end; past the end (after a seek there) nothing moves.
    auto advance = [&](filepos_t from, int length) { return from >= size ? from : std::min(from + length, size); };
    std::vector<std::pair<format_ref, std::string>> refs;
    for (int step = 0; step < 4000; ++step) {
        int op = static_cast<int>(random() % 5);
        // Lengths stay below 3000, except on each 50th step, where they can reach 399999. Zero is
        // possible too.
        int length = static_cast<int>(random() % (step % 50 == 0 ? 400000 : 3000));
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " at " + std::to_string(pos));
        switch (op) {
        case 0: {
            int b = Reader_Read8(reader);
            // The cast keeps a content byte of 0xFF at 255; as a signed char it would equal -1,
            // the mark for the end.
            EXPECT_EQ(b, pos < size ? static_cast<uint8_t>(content[pos]) : -1);
            eof = eof || pos >= size;
            pos = advance(pos, 1);
            break;
        }
        case 1: {
            std::string out(length, '\0');
            int got = Reader_Read(reader, out.data(), length);
            out.resize(got);
            EXPECT_EQ(out, Expect(pos, length));
            // Ending exactly on the last byte does not set the flag: with 1000 bytes left, a
            // length of 1000 leaves it alone and 1001 sets it. A length of zero does not set it
            // even past the end.
            eof = eof || (length > 0 && pos + length > size);
            pos += got;
            break;
        }
        case 2:
            Reader_Skip(reader, length);
            eof = eof || (length > 0 && pos + length > size);
            pos = advance(pos, length);
            break;
        case 3: {
            // Targets reach up to 99 bytes past the end. Such a seek succeeds and clears the flag,
            // and the next request for at least one byte sets it again.
            filepos_t target = static_cast<filepos_t>(random() % (size + 100));
            ASSERT_EQ(Reader_Seek(reader, target, SEEK_SET), ERR_NONE);
            eof = false;
            pos = target;
            break;
        }
        case 4: {
            format_ref ref;
            ASSERT_EQ(Reader_ReadAsRef(reader, length, &ref), ERR_NONE);
            std::string expected = Expect(pos, length);
            // Near the end the reference is shorter than asked for, and the call still returns
            // ERR_NONE.
            EXPECT_EQ(ref.Length, static_cast<int>(expected.size()));
            // The expected bytes are stored with the reference, so a later check shows whether
            // reads made since then have disturbed its data.
            refs.emplace_back(ref, expected);
            eof = eof || (length > 0 && pos + length > size);
            pos = advance(pos, length);
            if (refs.size() > 20) {  // released in a different order than taken
                auto& old = refs[random() % refs.size()];
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(old.first.Data), old.first.Length), old.second);
                Ref_Release(&old.first);
                // The last entry fills the gap, which brings the list back to 20 without shifting
                // the others.
                old = refs.back();
                refs.pop_back();
            }
            break;
        }
        }
        ASSERT_EQ(Reader_FilePos(reader), pos);
        ASSERT_EQ(Reader_Eof(reader), eof);
    }
    // The references still held are checked after all the reading and released before TearDown
    // closes the format.
    for (auto& [ref, expected] : refs) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ref.Data), ref.Length), expected);
        Ref_Release(&ref);
    }
}

TEST_F(ReaderTest, SeeksFromTheEndAndRefusesPositionsOutsideTheInput) {
    Open(Pattern(1000));
    EXPECT_EQ(Reader_Seek(reader, 0, SEEK_END), ERR_NONE);
    EXPECT_EQ(Reader_FilePos(reader), 1000);
    EXPECT_EQ(Reader_Seek(reader, -10, SEEK_END), ERR_NONE);
    EXPECT_EQ(Reader_FilePos(reader), 990);
    // The first byte is the most significant one. The read takes bytes 990 to 993 and leaves the
    // position at 994, where the three refused seeks below must leave it.
    EXPECT_EQ(Reader_ReadBE32(reader),
              (uint32_t(uint8_t(content[990])) << 24) | (uint32_t(uint8_t(content[991])) << 16) |
                  (uint32_t(uint8_t(content[992])) << 8) | uint8_t(content[993]));
    EXPECT_EQ(Reader_Seek(reader, -1001, SEEK_END), ERR_INVALID_PARAM);
    EXPECT_EQ(Reader_Seek(reader, -1, SEEK_SET), ERR_INVALID_PARAM);
    // SEEK_CUR is refused even for an offset of zero, which would not move anything.
    EXPECT_EQ(Reader_Seek(reader, 0, SEEK_CUR), ERR_INVALID_PARAM);
    EXPECT_EQ(Reader_FilePos(reader), 994);
    EXPECT_EQ(Reader_InputClass(reader), INPUT_FILE);
}

TEST_F(ReaderTest, ReferencesLargerThanABlockComeWhole) {
    Open(Pattern(3 * 1024 * 1024));
    // Starting at byte 100 keeps the reference from beginning at the start of the file.
    Reader_Skip(reader, 100);
    format_ref big;
    ASSERT_EQ(Reader_ReadAsRef(reader, 2 * 1024 * 1024, &big), ERR_NONE);
    ASSERT_EQ(big.Length, 2 * 1024 * 1024);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(big.Data), big.Length), content.substr(100, big.Length));
    Ref_Release(&big);
    EXPECT_EQ(big.Data, nullptr);
    // One byte over 64 MiB is an error, not a shortened reference, although the file holds far
    // less than that.
    EXPECT_EQ(Reader_ReadAsRef(reader, 64 * 1024 * 1024 + 1, &big), ERR_INVALID_DATA);
}

TEST(Inputs, OpenFailuresAreReported) {
    TempDevice device;
    device.makeDir("\\folder");
    stream_input* input = nullptr;
    EXPECT_EQ(Input_Open(L"\\missing.flv", &input), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(Input_Open(L"\\folder", &input), ERR_NOT_SUPPORTED);
    EXPECT_EQ(Input_Open(L"", &input), ERR_INVALID_PARAM);
    // None of the three failures may have stored anything in input.
    EXPECT_EQ(input, nullptr);
    device.writeFile("\\My Documents\\Clip.FLV", "FLV");
    // The file was written with capitals in its folder and name, so this finds it only if case is
    // ignored.
    ASSERT_EQ(Input_Open(L"\\my documents\\clip.flv", &input), ERR_NONE);
    EXPECT_STREQ(Input_ContentType(input), "");
    Input_Close(input);
}
