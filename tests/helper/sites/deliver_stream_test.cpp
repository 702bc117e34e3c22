// The end every resolver shares, with a program that stays up standing in
// for the player, so that "was the player started" has a steady answer.
#include "resolver_test.h"

#include <cstdlib>
#include <string>

#include "sites/resolvers.h"

namespace ombrix::test {
namespace {

constexpr char kAddress[] = "http://media.example/clip.flv";

// Each row pairs a rule with a playlist write that works or fails, and says whether the player
// must be running afterwards.
struct Row {
    const char* name;
    PlayWhen when;
    bool writeFails;
    bool started;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Row. Failures then print the row's name instead of its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class DeliverStreamTest : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        device.install(IDLE_PROGRAM, "\\Program Files\\TCPMP\\player.exe");
        setenv("OMBRIX_UI_LOG", (device.root() + "/ui.log").c_str(), 1);
        // With tracing off the playlist is the first file written.
        loggingEnabled = 0;
    }
    // The environment variable and the seam both outlive the test object, so they are undone here
    // before another test can meet a stale log path or a failing write.
    void TearDown() override {
        unsetenv("OMBRIX_UI_LOG");
        CeSeamReset();
    }
    TempDevice device;
};

TEST_P(DeliverStreamTest, StartsThePlayerAsItsRuleSays) {
    const Row& row = GetParam();
    if (row.writeFails)
        CeSeamFail("WriteFile", 0, 0, 1);
    DeliverStream(kAddress, nullptr, ChoicePlay, {.site = "test"}, row.when);
    // The file is expected in every row: a failed write leaves a playlist that was created but is
    // incomplete. Only PlaylistWritten then holds the player back.
    EXPECT_TRUE(device.exists("\\Program Files\\TCPMP\\video.m3u"));
    EXPECT_EQ(row.started, PlayerRunning());
}

const Row kRows[] = {
    {"written_played", PlayWhen::PlaylistCreated, false, true},
    {"incomplete_played", PlayWhen::PlaylistCreated, true, true},
    {"only_when_written_and_written", PlayWhen::PlaylistWritten, false, true},
    {"only_when_written_and_incomplete", PlayWhen::PlaylistWritten, true, false},
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DeliverStreamTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(DeliverStream, SaveStoresTheAddressAndStartsNothing) {
    TempDevice device;
    device.install(IDLE_PROGRAM, "\\Program Files\\TCPMP\\player.exe");
    // The old text shows that saving replaces what the buffer held.
    WCHAR result[ResultCapacity] = L"old";
    DeliverStream(kAddress, result, ChoiceSave, {.site = "test"});
    EXPECT_EQ(std::wstring(L"http://media.example/clip.flv"), result);
    EXPECT_FALSE(device.exists("\\Program Files\\TCPMP\\video.m3u"));
    EXPECT_FALSE(PlayerRunning());
    EXPECT_NE(std::string::npos,
              device.readFile("\\Program Files\\TCPMP\\diag.txt").find(" - test: Save stream from <" +
                                                                      std::string(kAddress) + ">\r\n"));
}

TEST(DeliverStream, RefusedAddressNeitherSavesNorPlays) {
    TempDevice device;
    device.install(IDLE_PROGRAM, "\\Program Files\\TCPMP\\player.exe");
    WCHAR result[ResultCapacity] = L"";
    DeliverStream("javascript:alert(1)", result, ChoiceSave, {.site = "test"});
    DeliverStream("javascript:alert(1)", nullptr, ChoicePlay, {.site = "test"});
    EXPECT_EQ(std::wstring(), result);
    EXPECT_FALSE(device.exists("\\Program Files\\TCPMP\\video.m3u"));
    EXPECT_FALSE(PlayerRunning());
}

}  // namespace
}  // namespace ombrix::test
