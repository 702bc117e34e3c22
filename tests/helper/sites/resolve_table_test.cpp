// The table resolver against the site simulator: every row's flow in play
// and save mode, and the ways a link, a page or a redirect lets it down.
#include <ce/windows.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/diag_log.h"
#include "holds_text.h"
#include "player/player_control.h"
#include "sites/classify_link.h"
#include "sites/resolvers.h"
#include "simulated_device.h"

using ombrix::sim::SimulatedDevice;
using ombrix::test::HoldsText;

namespace {

struct RowFlow {
    const char* name;
    const wchar_t* link;
    int row;
    std::vector<std::string> requests;  // the resolver's, in order
    std::string address;
};

// Every row from 0 to 14 appears at least once. Veoh and ClearClips do not ask for the linked page
// but for an address built from its id. Tudou needs two pages: the first gives the id 12345, the
// second the stream. For Youku and Dailymotion the last request goes to the final address itself,
// reached from the one before it, and that final address is what gets played or saved.
const RowFlow kFlows[] = {
    {"VideoVat ug", L"http://www.videovat.com/ug42/clip", 0, {"www.videovat.com /ug42/clip"},
     "http://media.videovat.com/flv/42.flv"},
    {"VideoVat videos", L"http://www.videovat.com/videos/1234/clip", 1, {"www.videovat.com /videos/1234/clip"},
     "http://media.videovat.com/flv/1234.flv"},
    {"Veoh", L"http://www.veoh.com/videos/v123abc?source=home", 2, {"www.veoh.com /rest/video/v123abc/details"},
     "http://content.veoh.com/flash/p/v123abc.flv?ct=3c1a"},
    {"Veoh id to the end", L"http://www.veoh.com/videos/v123abc", 2, {"www.veoh.com /rest/video/v123abc/details"},
     "http://content.veoh.com/flash/p/v123abc.flv?ct=3c1a"},
    {"Veoh transcoded", L"http://www.skweezer.net/s.aspx/-/www~veoh~com/videos/v123abc?x=1", 2,
     {"www.veoh.com /rest/video/v123abc/details"}, "http://content.veoh.com/flash/p/v123abc.flv?ct=3c1a"},
    {"Tudou", L"http://www.tudou.com/programs/view/AbCdEf/", 3,
     {"www.tudou.com /programs/view/AbCdEf/", "www.tudou.com /player/v.php?id=12345&1189642420"},
     "http://flv.tudou.com/flv/012/345/12345.flv"},
    {"Youku", L"http://v.youku.com/v_show/id_XMTIz.html", 4,
     {"v.youku.com /v_show/id_XMTIz.html", "f.youku.com /player/getFlvPath/fileid/XMTIz03000801004A1B2C",
      "k.youku.com /flv/XMTIz03000801004A1B2C.flv"},
     "http://k.youku.com/flv/XMTIz03000801004A1B2C.flv"},
    {"Dailymotion", L"http://www.dailymotion.com/video/x3abc_clip", 5,
     {"www.dailymotion.com /video/x3abc_clip", "www.dailymotion.com /get/14/320x240/flv/x3abc.flv?key=5a1b",
      "proxy-04.dailymotion.com /flv/x3abc.flv?key=5a1b"},
     "http://proxy-04.dailymotion.com/flv/x3abc.flv?key=5a1b"},
    {"Megavideo", L"http://www.megavideo.com/?v=k7qx2", 6, {"www.megavideo.com /?v=k7qx2"},
     "http://www42.megavideo.com/files/k7qx2e0f3/?dfile=video.flv"},
    {"Guba", L"http://www.guba.com/watch/3000123456", 7, {"www.guba.com /watch/3000123456"},
     "http://free.guba.com/download/psp/3000123456.flv"},
    {"Guba third alternative", L"http://www.guba.com/watch/original-only", 7, {"www.guba.com /watch/original-only"},
     "http://free.guba.com/download/original/original-only.flv"},
    {"Kewego video", L"http://www.kewego.com/video/iLyROoaftv7G.html", 8,
     {"www.kewego.com /video/iLyROoaftv7G.html"}, "http://cdn.kewego.com/flv/iLyROoaftv7G.flv"},
    {"Kewego player", L"http://www.kewego.com/player/iLyROoaftv7G", 9, {"www.kewego.com /player/iLyROoaftv7G"},
     "http://cdn.kewego.com/flv/iLyROoaftv7G.flv"},
    {"DivxTube", L"http://www.divxtube.com/screen.php?No=4711", 10, {"www.divxtube.com /screen.php?No=4711"},
     "http://files.divxtube.com/videos/4711.divx"},
    {"EskimoTube", L"http://www.eskimotube.com/1234-clip.html", 11, {"www.eskimotube.com /1234-clip.html"},
     "http://media.eskimotube.com/videos/1234.flv"},
    {"ClearClips", L"http://www.clearclips.com/viewvideo/55/title", 12,
     {"www.clearclips.com /videoconfigxmlcode/?pg=video_55_no_0"}, "http://media.clearclips.com/flv/55.flv"},
    {"Stage6porn", L"http://www.stage6porn.com/list.php?movieid=77", 13, {"www.stage6porn.com /list.php?movieid=77"},
     "http://video.stage6porn.com/77.divx"},
    {"HardcorePornTube", L"http://www.hardcoreporntube.com/view/123/", 14,
     {"www.hardcoreporntube.com /view/123/"}, "http://hardcoreporntube.com/flvideo/123_clip.flv"},
};

// The kind the classifier gives `link`.
SiteKind KindOf(const wchar_t* link) {
    WCHAR workingCopy[LinkCapacity];
    return ClassifyLink(link, workingCopy);
}

SiteKind RowKind(int row) {
    return static_cast<SiteKind>(KindTableRow | row);
}

// The comparison is exact, so the header, the blank lines and the bare line feeds all count; the
// log, in contrast, ends its lines with a carriage return and a line feed.
std::string Playlist(const std::string& address) {
    return "#EXTM3U:-1,INSERT COMMENT HERE\n\n" + address + "\n\n";
}

// The first `count` requests (the player's own follow later).
std::vector<std::string> FirstRequests(const SimulatedDevice& world, size_t count) {
    std::vector<std::string> seen = world.simulator.requests();
    // The smaller size is taken because a resize beyond the end would add empty strings, and a
    // missing request would then look like an empty one.
    seen.resize(std::min(seen.size(), count));
    return seen;
}

class ResolveTableTest : public ::testing::Test {
protected:
    SimulatedDevice world{PLAYER_EXE};

    // This runs while world still exists, so the player is stopped before its device goes away.
    // The seams and loggingEnabled are global; a test that changed them would otherwise affect the
    // next.
    void TearDown() override {
        StopPlayer();
        CeSeamReset();
        loggingEnabled = 1;
    }
};

TEST_F(ResolveTableTest, EveryRowPlays) {
    for (const RowFlow& flow : kFlows) {
        SCOPED_TRACE(flow.name);
        SimulatedDevice local{PLAYER_EXE};
        // The classifier has to lead to the same row the resolver is given below. If it does not,
        // the flow describes a link that would never arrive there, and the test stops.
        ASSERT_EQ(RowKind(flow.row), KindOf(flow.link));
        ResolveTableSite(RowKind(flow.row), flow.link, nullptr, ChoicePlay);

        EXPECT_EQ(Playlist(flow.address), local.playlist());
        EXPECT_EQ(flow.requests, FirstRequests(local, flow.requests.size()));
        // The player is a process of its own and logs in its own time, so the test waits for the
        // line instead of reading the log once.
        EXPECT_TRUE(HoldsText(local.waitForPlayerLog("open " + flow.address), "open " + flow.address));
        const std::string diag = local.diag();
        EXPECT_TRUE(HoldsText(diag, " - Other video: index = " + std::to_string(flow.row) + "\r\n"));
        EXPECT_TRUE(HoldsText(diag, " - Launched TCPMP, done.\r\n"));
        EXPECT_FALSE(HoldsText(diag, "ERROR"));
        EXPECT_EQ("", local.boxes());
        StopPlayer();
    }
}

TEST_F(ResolveTableTest, EveryRowSavesWithoutPlaylist) {
    for (const RowFlow& flow : kFlows) {
        SCOPED_TRACE(flow.name);
        SimulatedDevice local{PLAYER_EXE};
        WCHAR result[ResultCapacity] = L"";
        ResolveTableSite(RowKind(flow.row), flow.link, result, ChoiceSave);

        // Widening character by character is enough because the addresses in the table are plain
        // ASCII.
        EXPECT_EQ(std::wstring(flow.address.begin(), flow.address.end()), result);
        EXPECT_EQ(flow.requests, FirstRequests(local, flow.requests.size()));
        EXPECT_FALSE(local.device.exists(SimulatedDevice::kPlaylist));
        EXPECT_FALSE(local.device.exists(SimulatedDevice::kPlayerLog));
        EXPECT_TRUE(HoldsText(local.diag(), " - other: Save stream from <" + flow.address + ">\r\n"));
    }
}

TEST_F(ResolveTableTest, TracesEachStepOfARow) {
    ResolveTableSite(RowKind(3), L"http://www.tudou.com/programs/view/AbCdEf/", nullptr, ChoicePlay);
    const std::string diag = world.diag();
    const char* steps[] = {
        "Other video: index = 3\r\n",
        "Url = <http://www.tudou.com/programs/view/AbCdEf/>\r\n",
        "Found video string = <12345>\r\n",
        "Scanned string2 = <flv.tudou.com/flv/012/345%2F12345>\r\n",
        "Evaluated video link = <http://flv.tudou.com/flv/012/345/12345.flv>\r\n",
        "Launched TCPMP, done.\r\n",
    };
    size_t at = 0;
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        // Each search starts where the last one matched, so the steps must appear in this order;
        // other lines may stand between them.
        at = diag.find(step, at);
        ASSERT_NE(std::string::npos, at);
    }
}

struct Failure {
    const char* name;
    const wchar_t* link;
    int row;
    std::vector<std::string> errorLines;  // in this order
    std::vector<std::string> requests;
    const char* box;                      // part of the one box shown, or null for none
};

// The requests show where each flow ends: before any page, after the first, or after the second. A
// marker missing from a page also brings up a box, while a failed trim or a refused address is
// only logged. Line breaks in a refused address are logged as \x0A, so the entry stays on one
// line.
const Failure kFailures[] = {
    {"no id marker", L"http://www.veoh.com/watch/v123abc", 2,
     {"veoh.com, cannot derive video id <http://www.veoh.com/watch/v123abc>"}, {}, nullptr},
    {"page without the marker", L"http://www.videovat.com/videos/nomarker", 1,
     {"ERROR - could not find video link"}, {"www.videovat.com /videos/nomarker"}, "This video link is not valid."},
    {"no trim marker", L"http://v.youku.com/v_show/id_notrim.html", 4,
     {"ERROR - trim video link failed", "videolink = <notrim03000801004A1B2C>", "trim = <','>"},
     {"v.youku.com /v_show/id_notrim.html"}, nullptr},
    {"second page without the address", L"http://www.tudou.com/programs/view/nofile/", 3,
     {"ERROR - could not find video link2"},
     {"www.tudou.com /programs/view/nofile/", "www.tudou.com /player/v.php?id=999&1189642420"},
     "This video link is not valid."},
    {"script address", L"http://www.videovat.com/videos/script", 1,
     {"ERROR - refusing stream address <javascript:alert(document.cookie)>"},
     {"www.videovat.com /videos/script"}, nullptr},
    {"address with line breaks", L"http://www.videovat.com/videos/newline", 1,
     {"ERROR - refusing stream address <http://media.videovat.com/flv/a.flv\\x0A#EXTINF:-1,more\\x0A"
      "http://elsewhere.example/b.flv>"},
     {"www.videovat.com /videos/newline"}, nullptr},
};

TEST_F(ResolveTableTest, FailuresEndTheRequestWithTheirLogLines) {
    for (const Failure& failure : kFailures) {
        for (MenuChoice choice : {ChoicePlay, ChoiceSave}) {
            SCOPED_TRACE(std::string(failure.name) + (choice == ChoiceSave ? " save" : " play"));
            SimulatedDevice local{PLAYER_EXE};
            // Tracing is off just for the call, so that the log can be compared as a whole and an
            // unexpected error line fails the test too.
            loggingEnabled = 0;  // error lines only
            WCHAR result[ResultCapacity] = L"";
            ResolveTableSite(RowKind(failure.row), failure.link, choice == ChoiceSave ? result : nullptr, choice);
            loggingEnabled = 1;

            std::string expected;
            for (const std::string& line : failure.errorLines)
                expected += line + "\r\n";
            std::string diag = local.diag();
            std::string lines;
            // Cuts the prefix from each log line, up to and including its first " - ". From "12:00
            // - ERROR - x" the dash is at 5 and the text kept starts at 8, so the second " - "
            // survives as part of the message. The loop relies on every line having both the
            // separator and the line end.
            for (size_t start = 0; start < diag.size();) {
                size_t dash = diag.find(" - ", start);
                size_t end = diag.find("\r\n", dash);
                lines += diag.substr(dash + 3, end + 2 - dash - 3);
                start = end + 2;
            }
            EXPECT_EQ(expected, lines);
            // The whole list is compared, without FirstRequests, because no player should be
            // running to add to it.
            EXPECT_EQ(failure.requests, local.simulator.requests());
            if (failure.box)
                EXPECT_TRUE(HoldsText(local.boxes(), failure.box));
            else
                EXPECT_EQ("", local.boxes());
            EXPECT_STREQ(L"", result);
            EXPECT_FALSE(local.device.exists(SimulatedDevice::kPlaylist));
            StopPlayer();  // should a regression have started one
        }
    }
}

// The second request fails with 404. The user sees a box, but the address found so far is still
// delivered instead of an empty result, and the log has no line about a resolved link. Compare the
// Youku entry in kFlows, where the same step leads on to k.youku.com.
TEST_F(ResolveTableTest, FailedRedirectKeepsTheAddress) {
    WCHAR result[ResultCapacity] = L"";
    ResolveTableSite(RowKind(4), L"http://v.youku.com/v_show/id_gone.html", result, ChoiceSave);

    EXPECT_STREQ(L"http://f.youku.com/player/getFlvPath/fileid/gone03000801004A1B2C", result);
    EXPECT_TRUE(HoldsText(world.boxes(), "404"));
    EXPECT_FALSE(HoldsText(world.diag(), "Resolved video link"));
}

TEST_F(ResolveTableTest, PlaylistThatReportsNothingWrittenStillStartsThePlayer) {
    loggingEnabled = 0;  // the playlist is then the first file written
    // The one failing write hits the playlist, not the log. The box reports it, and the player's
    // own log then proves that it was started all the same.
    CeSeamFail("WriteFile", 0, 0, 1);
    ResolveTableSite(RowKind(10), L"http://www.divxtube.com/screen.php?No=4711", nullptr, ChoicePlay);

    EXPECT_TRUE(HoldsText(world.boxes(), "writing m3u playlist failed"));
    EXPECT_TRUE(HoldsText(world.waitForPlayerLog("playlist"), "playlist"));
}

}  // namespace
