// The YouTube resolver against the site simulator: every link form in play
// and save mode, and each way a page or a redirect lets it down.
#include <ce/windows.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/diag_log.h"
#include "player/player_control.h"
#include "resolver_test.h"
#include "sites/resolvers.h"
#include "simulated_device.h"

using ombrix::sim::SimulatedDevice;

namespace {

// Goes into the expected get_video request as its t parameter, so a resolve of abc123 passes only
// if the page the simulator serves yields this very text.
const std::string kToken = "OEgsToPDskJd1ZA";
// Where a resolve of abc123 ends. Its host is neither of the page hosts, so a resolver that
// stopped at its own get_video request would not produce this address.
const std::string kStream = "http://v7.cache.youtube.com/get_video?video_id=abc123";

// The player process, the seams and the logging flag outlive a single test, so TearDown puts all
// three back. It runs even after a failed assertion and before `world` is destroyed, so the player
// is stopped while its device still exists.
class ResolveYoutubeTest : public ::testing::Test {
protected:
    // Built anew for each test. The tests that loop over link forms leave it unread and give every
    // row its own device.
    SimulatedDevice world{PLAYER_EXE};

    void TearDown() override {
        StopPlayer();
        CeSeamReset();
        loggingEnabled = 1;
    }
    std::vector<std::string> requests() const { return world.simulator.requests(); }
    // Matches a whole "HOST TARGET" line, not a part of one.
    testing::AssertionResult requested(const std::string& line) const {
        return ombrix::test::SimulatorWasAsked(world, line);
    }
};

// The requests that resolve video abc123 once its watch page is known to be on `host`.
std::vector<std::string> WatchRequests(const std::string& host) {
    // The order matters, since the lists are compared element by element: the page, then get_video
    // on the page's host with the token, then the cache host. The last target carries no t
    // parameter, because it is the address that get_video led to.
    return {host + " /watch?v=abc123", host + " /get_video?video_id=abc123&t=" + kToken,
            "v7.cache.youtube.com /get_video?video_id=abc123"};
}

struct LinkForm {
    const char* name;
    const wchar_t* link;
    std::vector<std::string> firstRequests;  // before the watch page's
};

const LinkForm kLinkForms[] = {
    {"watch", L"http://www.youtube.com/watch?v=abc123", {}},
    {"transcoder", L"http://www.skweezer.net/s.aspx/-/www~youtube~com/watch?v=abc123", {}},
    {"mirror", L"http://mlvb.net/www.youtube.com/watch?v=abc123", {}},
    {"mobetube", L"http://www.mobetube.com/watch?v=abc123", {}},
    {"click-through", L"http://www.youtube.com/cthru?key=k1&v=abc123", {"www.youtube.com /cthru?key=k1&v=abc123"}},
    // Click-through wins over a watch marker, even one standing in front of it.
    {"both markers", L"http://www.youtube.com/watch?v=other&next=/cthru?key=k2&v=abc123",
     {"www.youtube.com /cthru?key=k2&v=abc123"}},
};

// Play mode passes no result buffer, so the outcome is read from the device: playlist, requests,
// player log, diagnostic log and boxes.
TEST_F(ResolveYoutubeTest, PlaysEveryLinkForm) {
    for (const LinkForm& form : kLinkForms) {
        SCOPED_TRACE(form.name);
        // A fresh device for each row, so that a playlist or request left by the row before cannot
        // satisfy this one.
        SimulatedDevice local{PLAYER_EXE};
        ResolveYoutube(form.link, nullptr, ChoicePlay);

        EXPECT_EQ("#EXTM3U:-1,INSERT COMMENT HERE\n\n" + kStream + "\n\n", local.playlist());
        // A click-through ends on another host; the page and get_video are asked of that host.
        std::vector<std::string> expected = form.firstRequests;
        // Must be decided before anything is added to `expected`, because an empty list is what
        // marks a plain link.
        const std::string pageHost = expected.empty() ? "www.youtube.com" : "uk.youtube.com";
        // The click-through rows expect the watch page twice: once as the end of the redirect
        // chain and once as the resolver's own page fetch from WatchRequests. That makes 1 + 1 + 3
        // = 5 requests, against 3 for a plain link.
        if (!expected.empty())
            expected.push_back(pageHost + " /watch?v=abc123");  // the end of the click-through chain
        for (const std::string& request : WatchRequests(pageHost))
            expected.push_back(request);
        // The player fetches the stream too, after the resolver.
        std::vector<std::string> seen = local.simulator.requests();
        // The player may or may not have made its request by now, so whatever follows the
        // resolver's own requests is cut off: 4 seen against 3 expected becomes 3. The std::min
        // keeps a list that is too short at its length; growing it with empty strings would only
        // blur the failure message.
        seen.resize(std::min(seen.size(), expected.size()));
        EXPECT_EQ(expected, seen);

        // The player is a process of its own and may open the stream after ResolveYoutube has
        // returned, hence the wait. The wait hands back log text, which is searched again to
        // decide the result.
        EXPECT_NE(std::string::npos, local.waitForPlayerLog("open " + kStream).find("open " + kStream));
        const std::string diag = local.diag();
        for (const char* line : {"youtube: playlist created\r\n", "youtube: TCPMP started\r\n",
                                 "youtube: finished\r\n"})
            EXPECT_NE(std::string::npos, diag.find(line)) << line;
        EXPECT_EQ("", local.boxes());
        // TearDown comes only once, after the last row. The player has to stop here, before
        // `local` goes out of scope at the end of this pass.
        StopPlayer();
    }
}

// The same link forms with a result buffer: the address must come back to the caller, and neither
// the playlist nor the player's log may appear on the device.
TEST_F(ResolveYoutubeTest, SavesWithoutPlaylistOrPlayer) {
    for (const LinkForm& form : kLinkForms) {
        SCOPED_TRACE(form.name);
        SimulatedDevice local{PLAYER_EXE};
        // Cleared for each row, so an address from the previous link cannot pass for this one's.
        WCHAR result[ResultCapacity] = L"";
        ResolveYoutube(form.link, result, ChoiceSave);

        EXPECT_STREQ(L"http://v7.cache.youtube.com/get_video?video_id=abc123", result);
        EXPECT_FALSE(local.device.exists(SimulatedDevice::kPlaylist));
        EXPECT_FALSE(local.device.exists(SimulatedDevice::kPlayerLog));
        EXPECT_NE(std::string::npos, local.diag().find("youtube: Save stream from <" + kStream + ">\r\n"));
        EXPECT_NE(std::string::npos, local.diag().find("youtube: finished\r\n"));
    }
}

// The host is right but the link has neither a watch nor a click-through marker, so the resolver
// has to give up before the first request.
TEST_F(ResolveYoutubeTest, BadLinkShowsItsBoxAndFetchesNothing) {
    const std::wstring link = L"http://www.youtube.com/user/someone";
    WCHAR result[ResultCapacity] = L"";
    ResolveYoutube(link.c_str(), result, ChoiceSave);

    // The simulator's box record escapes the line break as \n, while the diagnostic log checked
    // below holds a real one.
    EXPECT_EQ("{\"kind\":\"box\",\"caption\":\"Ombrix\",\"text\":\"ERROR: Received bad youtube "
              "url\\n<http://www.youtube.com/user/someone>\",\"flags\":65536}\n",
              world.boxes());
    const std::string diag = world.diag();
    // The second "ERROR: " belongs to the box text, and the log puts its own in front of it.
    EXPECT_NE(std::string::npos,
              diag.find("ERROR: ERROR: Received bad youtube url\n<http://www.youtube.com/user/someone>\r\n"));
    EXPECT_NE(std::string::npos, diag.find("youtube: finished\r\n"));
    EXPECT_EQ(requests(), std::vector<std::string>{});
    EXPECT_STREQ(L"", result);
}

// The page itself is fetched, so exactly one request is expected. The scan then finds nothing to
// build a get_video request from, and no playlist is written.
TEST_F(ResolveYoutubeTest, PageWithoutPlayerArgumentsEndsAfterTheScan) {
    ResolveYoutube(L"http://www.youtube.com/watch?v=noargs", nullptr, ChoicePlay);

    EXPECT_NE(std::string::npos, world.boxes().find("This video link is not valid."));
    EXPECT_NE(std::string::npos, world.diag().find("ERROR - youtube: scan failed\r\n"));
    EXPECT_NE(std::string::npos, world.diag().find("youtube: finished\r\n"));
    EXPECT_EQ(std::vector<std::string>{"www.youtube.com /watch?v=noargs"}, requests());
    EXPECT_FALSE(world.device.exists(SimulatedDevice::kPlaylist));
}

// An id that is never closed counts as not found. Comparing the whole request list, not just
// searching it, proves that no get_video request followed the page.
TEST_F(ResolveYoutubeTest, IdWithoutClosingQuoteMakesNoGetVideoRequest) {
    ResolveYoutube(L"http://www.youtube.com/watch?v=openquote", nullptr, ChoicePlay);

    EXPECT_EQ("{\"kind\":\"box\",\"caption\":\"Ombrix\",\"text\":\"youtube swf args not found\",\"flags\":65536}\n",
              world.boxes());
    EXPECT_EQ(std::vector<std::string>{"www.youtube.com /watch?v=openquote"}, requests());
    EXPECT_NE(std::string::npos, world.diag().find("youtube: finished\r\n"));
}

// The request must carry t=decoy: the search takes the first match in the page, even where it is
// only the tail of a longer key. The save still ends on a cache address.
TEST_F(ResolveYoutubeTest, TokenIsTheFirstTQuoteEvenInsideALongerKey) {
    WCHAR result[ResultCapacity] = L"";
    ResolveYoutube(L"http://www.youtube.com/watch?v=host", result, ChoiceSave);

    EXPECT_TRUE(requested("www.youtube.com /get_video?video_id=host&t=decoy"));
    EXPECT_STREQ(L"http://v7.cache.youtube.com/get_video?video_id=host", result);
}

// The page scan succeeds here and the failure comes one step later, at get_video. The result must
// stay empty, so the caller does not get the get_video address as if it were a stream.
TEST_F(ResolveYoutubeTest, FailedGetVideoLeavesNoAddress) {
    WCHAR result[ResultCapacity] = L"";
    ResolveYoutube(L"http://www.youtube.com/watch?v=gone", result, ChoiceSave);

    EXPECT_STREQ(L"", result);
    EXPECT_NE(std::string::npos, world.boxes().find("404"));
    EXPECT_NE(std::string::npos, world.diag().find("ERROR - failed to resolve url\r\n"));
    EXPECT_NE(std::string::npos, world.diag().find("youtube: finished\r\n"));
}

TEST_F(ResolveYoutubeTest, IncompletePlaylistStillStartsThePlayer) {
    // With tracing off the playlist is the first file written.
    loggingEnabled = 0;
    // Armed only once logging is off; otherwise a write to the diagnostic log could use up the
    // failure meant for the playlist. TearDown clears the seam and turns logging on again.
    CeSeamFail("WriteFile", 0, 0, 1);
    ResolveYoutube(L"http://www.youtube.com/watch?v=abc123", nullptr, ChoicePlay);

    EXPECT_NE(std::string::npos, world.boxes().find("writing m3u playlist failed"));
    // The file is there although its write failed, and the player is started on it all the same.
    // The log is therefore searched for "playlist" and not for the stream address, which may never
    // have reached the file.
    EXPECT_TRUE(world.device.exists(SimulatedDevice::kPlaylist));
    EXPECT_NE(std::string::npos, world.waitForPlayerLog("playlist").find("playlist"));
}

}  // namespace
