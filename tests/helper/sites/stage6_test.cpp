// The Stage6 resolver: the video number from the link, the DivX address.
#include "resolver_test.h"

#include "sites/resolvers.h"

namespace ombrix::test {
namespace {

using Stage6Test = ResolverTest;

// `saved` is the exact text expected in the result buffer, with "" for a refused link. A null
// logLine skips the log check for that row.
struct NumberCase {
    const char* name;
    std::wstring link;
    const wchar_t* saved;
    const char* logLine;
};

// The number is what stands between the first /video/ and the next slash: /video/1234567/a-title
// gives 1234567, and /video/111/video/222/ gives 111. Without a closing slash there is no number,
// even if digits follow the marker. A run of 256 digits is refused as a whole, not shortened.
const NumberCase kNumberCases[] = {
    {"number and title", L"http://stage6.divx.com/user/someone/video/1234567/a-title",
     L"http://video.stage6.divx.com/1234567/.divx", "stage6: Save stream from <http://video.stage6.divx.com/1234567/.divx>"},
    {"first of two markers", L"http://stage6.divx.com/video/111/video/222/", L"http://video.stage6.divx.com/111/.divx",
     nullptr},
    {"nothing after the number", L"http://stage6.divx.com/video/1234567", L"", "ERROR - could not find video ID"},
    {"no marker", L"http://stage6.divx.com/user/someone", L"", "ERROR - could not find video ID"},
    {"over-long number", L"http://stage6.divx.com/video/" + std::wstring(256, L'9') + L"/t", L"",
     "ERROR - stage6: video ID of 256 characters too long"},
};

// The address is composed from the link alone, so no row may cause a request. A refused link shows
// up only in the log and as an empty result, without a box.
TEST_F(Stage6Test, NumberCasesInSaveMode) {
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(c.name);
        ombrix::sim::SimulatedDevice local{PLAYER_EXE};
        WCHAR result[ResultCapacity] = L"";
        ResolveStage6(c.link.c_str(), result, ChoiceSave);

        EXPECT_STREQ(c.saved, result);
        if (c.logLine) {
            EXPECT_NE(std::string::npos, local.diag().find(std::string(c.logLine) + "\r\n")) << local.diag();
        }
        EXPECT_EQ("", local.boxes());
        EXPECT_FALSE(local.device.exists(ombrix::sim::SimulatedDevice::kPlaylist));
        EXPECT_EQ(local.simulator.requests(), std::vector<std::string>{});
    }
}

// Play mode with no result buffer. The connection log must name the DivX file's host, not the host
// of the link.
TEST_F(Stage6Test, PlaysTheDivxFile) {
    ResolveStage6(L"http://stage6.divx.com/user/someone/video/1234567/a-title", nullptr, ChoicePlay);

    expectPlayed("http://video.stage6.divx.com/1234567/.divx");
    EXPECT_TRUE(logged("CM connect: server = video.stage6.divx.com"));
    // The save message belongs to save mode, so its absence shows that the play branch ran.
    EXPECT_EQ(std::string::npos, world.diag().find("stage6: Save")) << world.diag();
    EXPECT_EQ("", world.boxes());
}

}  // namespace
}  // namespace ombrix::test
