// The playlist "video.m3u": its exact bytes, replacement, and the two
// failure boxes.
#include <ce/windows.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "player/player_control.h"
#include "player/playlist.h"
#include "temp_device.h"

using namespace ombrix::test;

namespace {

// The tests call WritePlaylist in this process and compare the file on the temporary device, the
// returned result and the logged message boxes. The fixture provides a player file so that the
// playlist goes to a known folder, and clears injected call failures afterwards. The cases cover
// the exact text and its length limit, replacement, and failures before and during writing.
const char kPlaylist[] = "\\Program Files\\TCPMP\\video.m3u";

// The same player folder as every other test of this binary.
class Playlist : public ::testing::Test {
protected:
    TempDevice device;
    std::string uiLog = device.root() + "/ui.log";

    void SetUp() override {
        // An empty file is enough, because these tests only need the folder to be found and never
        // start the player.
        device.writeFile("\\Program Files\\TCPMP\\player.exe", "");
        setenv("OMBRIX_UI_LOG", uiLog.c_str(), 1);
        ASSERT_STREQ(L"\\Program Files\\TCPMP", FindPlayerFolder());
    }
    void TearDown() override {
        CeSeamReset();
        unsetenv("OMBRIX_UI_LOG");
    }
    std::string boxes() const { return device.readFile("\\ui.log"); }
};

TEST_F(Playlist, HoldsTheAddressBetweenFixedLines) {
    for (size_t length : {20u, 1400u, 1493u}) {
        SCOPED_TRACE(length);
        // The prefix has 17 characters, so the address gets exactly the wanted length; 1493 is the
        // longest one accepted.
        std::string address = "http://127.0.0.1/" + std::string(length - 17, 'v');
        WCHAR path[MAX_PATH];
        ASSERT_EQ(Written, WritePlaylist(address.c_str(), path));
        EXPECT_STREQ(L"\\Program Files\\TCPMP\\video.m3u", path);
        std::string bytes = device.readFile(kPlaylist);
        // The fixed text takes 34 bytes: 30 for the first line, two newlines after it and two
        // after the address. The longest address thus makes a file of 1527 bytes.
        EXPECT_EQ(address.size() + 34, bytes.size());
        EXPECT_EQ("#EXTM3U:-1,INSERT COMMENT HERE\n\n" + address + "\n\n", bytes);
        // The explicit length of 2 puts the null character into the search set, so neither a
        // carriage return nor a string terminator may reach the file.
        EXPECT_EQ(std::string::npos, bytes.find_first_of(std::string("\r\0", 2)));
    }
    EXPECT_EQ("", boxes());
}

TEST_F(Playlist, ReplacesTheEarlierPlaylist) {
    WCHAR path[MAX_PATH];
    // The first address is 15 characters longer than the second, so writing over the old file
    // without emptying it would leave a visible tail.
    ASSERT_EQ(Written, WritePlaylist("http://a.example/first-and-longer.flv", path));
    ASSERT_EQ(Written, WritePlaylist("http://b.example/2.flv", path));
    EXPECT_EQ("#EXTM3U:-1,INSERT COMMENT HERE\n\nhttp://b.example/2.flv\n\n", device.readFile(kPlaylist));
}

TEST_F(Playlist, AddressTooLongForTheTextIsRefusedNotCut) {
    // One character above the limit: 1494 + 34 would make 1528 bytes.
    std::string address = "http://127.0.0.1/" + std::string(1494 - 17, 'v');
    WCHAR path[MAX_PATH];
    EXPECT_EQ(NotCreated, WritePlaylist(address.c_str(), path));
    // The length is refused before any file is created, so no partial playlist is left.
    EXPECT_FALSE(device.exists(kPlaylist));
    EXPECT_NE(std::string::npos, device.readFile("\\Program Files\\TCPMP\\diag.txt").find(" - ERROR - "));
}

TEST_F(Playlist, WriteFailuresShowOneSystemErrorBox) {
    struct Case {
        const char* name;
        const char* call;
        DWORD error;
        PlaylistResult result;
        const char* text;
    } cases[] = {
        {"write fails", "WriteFile", ERROR_DISK_FULL, Incomplete, "ERROR: writing m3u playlist failed ("},
        {"nothing written", "WriteFile", 0, Incomplete, "ERROR: writing m3u playlist failed ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own device, so the box count and the file check cannot pick up results
        // from another row.
        TempDevice local;
        local.writeFile("\\Program Files\\TCPMP\\player.exe", "");
        std::string localUi = local.root() + "/ui.log";
        // Boxes must go to this row's log, not to the one SetUp chose; TearDown removes the
        // variable.
        setenv("OMBRIX_UI_LOG", localUi.c_str(), 1);
        CeSeamFail(c.call, c.error, 0, 1);
        WCHAR path[MAX_PATH];
        EXPECT_EQ(c.result, WritePlaylist("http://127.0.0.1/a.flv", path));
        CeSeamReset();
        std::string box = local.readFile("\\ui.log");
        EXPECT_EQ(1, std::count(box.begin(), box.end(), '\n')) << box;
        EXPECT_NE(std::string::npos, box.find(std::string("\"text\":\"") + c.text)) << box;
        EXPECT_NE(std::string::npos, box.find("\"caption\":\"Ombrix.dll\"")) << box;
        EXPECT_NE(std::string::npos, box.find("\"flags\":65536")) << box;
        // The file is created before the write fails, so an Incomplete result leaves it behind.
        EXPECT_EQ(c.result == Incomplete, local.exists(kPlaylist));
    }
}

TEST_F(Playlist, PartWrittenCountsAsWritten) {
    CeSeamFail("ShortWrite", 0, 0, 1);
    WCHAR path[MAX_PATH];
    EXPECT_EQ(Written, WritePlaylist("http://127.0.0.1/a.flv", path));
    const std::string text = "#EXTM3U:-1,INSERT COMMENT HERE\n\nhttp://127.0.0.1/a.flv\n\n";
    // The text has 56 bytes and the short write stores 28, ending within "HERE". Any progress
    // counts as success, so no box appears.
    EXPECT_EQ(text.substr(0, text.size() / 2), device.readFile(kPlaylist));
    EXPECT_EQ("", boxes());
}

TEST_F(Playlist, UnwritableFolderGivesCreateFailure) {
    device.makeDir(kPlaylist);  // a folder where the file should go
    WCHAR path[MAX_PATH];
    // A file cannot be created over a folder, so this fails before anything is written.
    EXPECT_EQ(NotCreated, WritePlaylist("http://127.0.0.1/a.flv", path));
    std::string box = boxes();
    EXPECT_EQ(1, std::count(box.begin(), box.end(), '\n')) << box;
    EXPECT_NE(std::string::npos, box.find("\"text\":\"ERROR: Failed to create m3u playlist (")) << box;
}

}  // namespace
