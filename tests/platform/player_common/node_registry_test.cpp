// The host's class table and the format base object's stream list.
#include <ce/player/common.h>
#include <gtest/gtest.h>

namespace {

int Create(void*) { return ERR_NONE; }

}  // namespace

// The four refused definitions differ from the accepted last one in a few fields: an unknown
// parent, a size 4 bytes below the parent's, no create function and a zero class id. The accepted
// one comes last, so cls is in the table for the lookup after the loop.
TEST(NodeRegistry, ClassesNeedAKnownParentAndRoomForIt) {
    const fourcc_t cls = FOURCC('T', 'S', 'T', '1');
    const int base = static_cast<int>(sizeof(format_base));
    struct Case {
        nodedef def;
        int expected;
    } cases[] = {
        {{base + 8, cls, FOURCC('N', 'O', 'N', 'E'), 1, Create}, ERR_INVALID_PARAM},
        {{base - 4, cls, FORMAT_CLASS, 1, Create}, ERR_INVALID_PARAM},
        {{base, cls, FORMAT_CLASS, 1, nullptr}, ERR_INVALID_PARAM},
        {{base, 0, FORMAT_CLASS, 1, Create}, ERR_INVALID_PARAM},
        {{base + 8, cls, FORMAT_CLASS, 1, Create}, ERR_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeRegisterClass(&c.def), c.expected) << c.def.Size;
    EXPECT_EQ(NodeFindDef(cls)->Size, base + 8);
    // The format class that the others name as parent cannot be taken out, and a refused removal
    // leaves its entry findable.
    EXPECT_EQ(NodeUnRegisterClass(FORMAT_CLASS), ERR_INVALID_PARAM);
    EXPECT_NE(NodeFindDef(FORMAT_CLASS), nullptr);
}

TEST(NodeRegistry, HigherPriorityWinsAmongMatchingClasses) {
    const nodedef low = {static_cast<int>(sizeof(format_base)), FOURCC('L', 'O', 'W', '_'), FORMAT_CLASS, 10, Create};
    const nodedef high = {static_cast<int>(sizeof(format_base)), FOURCC('H', 'I', 'G', 'H'), FORMAT_CLASS, 900, Create};
    // Both classes take flv, where 900 beats 10; only low takes clp. Removing high hands flv back
    // to low.
    StringAdd(1, low.Class, FORMAT_EXTS, L"clp:v;flv:v");
    StringAdd(1, high.Class, FORMAT_EXTS, L"flv:v");
    NodeRegisterClass(&low);
    NodeRegisterClass(&high);
    EXPECT_EQ(Format_FindClass(L"\\a.flv", ""), high.Class);
    EXPECT_EQ(Format_FindClass(L"\\a.clp", ""), low.Class);
    NodeUnRegisterClass(high.Class);
    EXPECT_EQ(Format_FindClass(L"\\a.flv", ""), low.Class);
}

TEST(FormatStreams, ListHoldsAtMostItsCapacity) {
    format_base format{};
    // One byte short of a format_stream is refused and uses no slot: the first stream added below
    // still gets number 0.
    EXPECT_EQ(Format_AddStream(&format, sizeof(format_stream) - 1), nullptr);
    for (int i = 0; i < FORMAT_MAXSTREAM; ++i) {
        format_stream* s = Format_AddStream(&format, sizeof(format_stream) + 4);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->No, i);
        EXPECT_EQ(format.Streams[i], s);
    }
    EXPECT_EQ(Format_AddStream(&format, sizeof(format_stream)), nullptr);
    EXPECT_EQ(format.StreamCount, FORMAT_MAXSTREAM);
    // The format is a plain local object that is never passed to Format_Close, so the test frees
    // the streams itself.
    for (int i = 0; i < format.StreamCount; ++i)
        free(format.Streams[i]);
}
