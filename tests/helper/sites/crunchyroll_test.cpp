// The Crunchyroll resolver: the player link from the media page, unescaped
// and followed to the stream.
#include "resolver_test.h"

#include "sites/resolvers.h"

namespace ombrix::test {
namespace {

using CrunchyrollTest = ResolverTest;

const std::string kStream = "http://media.crunchyroll.com/flv/ep42.flv?st=77af";

TEST_F(CrunchyrollTest, PlaysTheEscapedPlayerLink) {
    ResolveCrunchyroll(L"http://www.crunchyroll.com/showmedia?id=ep42", nullptr, ChoicePlay);

    const std::vector<std::string> expected = {"www.crunchyroll.com /showmedia?id=ep42",
                                               "www.crunchyroll.com /getitem?ih=ep42&videoid=ep42",
                                               "media.crunchyroll.com /flv/ep42.flv?st=77af"};
    std::vector<std::string> made = world.simulator.requests();
    // The player may add requests of its own after those of the resolver, so the list is cut to
    // the expected length. Taking the smaller size keeps a short list short; a plain resize would
    // pad it with empty strings.
    made.resize(std::min(made.size(), expected.size()));
    EXPECT_EQ(expected, made);
    expectPlayed(kStream);
    EXPECT_EQ(std::string::npos, world.diag().find("crunchyroll: Save")) << world.diag();
    EXPECT_EQ("", world.boxes());
}

TEST_F(CrunchyrollTest, SavesFromTheTranscoderFormWithoutPlaying) {
    WCHAR result[ResultCapacity] = L"";
    ResolveCrunchyroll(L"http://www.skweezer.net/s.aspx/-/www~crunchyroll~com/showmedia?id=ep42", result,
                       ChoiceSave);

    EXPECT_STREQ(L"http://media.crunchyroll.com/flv/ep42.flv?st=77af", result);
    EXPECT_TRUE(requested("www.crunchyroll.com /showmedia?id=ep42"));
    EXPECT_TRUE(logged("crunchyroll: Save stream from <" + kStream + ">"));
    EXPECT_FALSE(world.device.exists(ombrix::sim::SimulatedDevice::kPlaylist));
    EXPECT_FALSE(PlayerRunning());
}

// The player link for this id is a full address. It is not split into host and path but sent whole
// as the path, as the request line shows with the host in front, and the stream is still reached.
TEST_F(CrunchyrollTest, WholeAddressIsRequestedAsAPathOfTheWebHost) {
    WCHAR result[ResultCapacity] = L"";
    ResolveCrunchyroll(L"http://www.crunchyroll.com/showmedia?id=whole", result, ChoiceSave);

    EXPECT_TRUE(requested("www.crunchyroll.com http://www.crunchyroll.com/getitem?ih=whole"));
    EXPECT_STREQ(L"http://media.crunchyroll.com/flv/whole.flv?st=77af", result);
}

// The number of requests tells how far the resolver came: 0 when the link itself is refused, 1
// after the media page, 2 when the player link was tried as well. Saving starts no player, so the
// count can be exact.
struct FailureCase {
    const char* name;
    const wchar_t* link;
    const char* logLine;
    size_t requests;
};

TEST_F(CrunchyrollTest, FailuresAreLoggedAndLeaveNoAddress) {
    const FailureCase cases[] = {
        {"not a media link", L"http://www.crunchyroll.com/series/x", "ERROR - crunchyroll bad url", 0},
        {"no player link", L"http://www.crunchyroll.com/showmedia?id=noplayer", "ERROR - could not find player link",
         1},
        {"player link gone", L"http://www.crunchyroll.com/showmedia?id=gone", "ERROR - could not resolve video link",
         2},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a device of its own, so its log and its request count hold nothing from
        // the case before.
        ombrix::sim::SimulatedDevice local{PLAYER_EXE};
        WCHAR result[ResultCapacity] = L"";
        ResolveCrunchyroll(c.link, result, ChoiceSave);

        EXPECT_STREQ(L"", result);
        EXPECT_NE(std::string::npos, local.diag().find(std::string(c.logLine) + "\r\n")) << local.diag();
        EXPECT_EQ(c.requests, local.simulator.requests().size());
    }
}

TEST_F(CrunchyrollTest, IncompletePlaylistStillStartsThePlayer) {
    // With tracing off the playlist is the first file written.
    loggingEnabled = 0;
    // The failure is meant for the playlist. With tracing on, a log line would be written first
    // and take it instead.
    CeSeamFail("WriteFile", 0, 0, 1);
    ResolveCrunchyroll(L"http://www.crunchyroll.com/showmedia?id=ep42", nullptr, ChoicePlay);

    ASSERT_EQ(1u, boxes().size());
    EXPECT_NE(std::string::npos, boxes()[0].find("writing m3u playlist failed"));
    // The player is started all the same; given a cut playlist it may end at
    // once, so its log says it ran, not a process list taken afterwards.
    EXPECT_NE(std::string::npos, world.waitForPlayerLog("playlist").find("playlist"));
}

}  // namespace
}  // namespace ombrix::test
