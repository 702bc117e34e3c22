// The Google Video resolver: the three kinds of source, the hosted-server
// check, and play and save of a video hosted by Google Video itself.
#include "resolver_test.h"

#include "sites/resolvers.h"
#include "sites/site_hosts.h"

namespace ombrix::test {
namespace {

using GoogleVideoTest = ResolverTest;

const std::wstring kPage = L"http://video.google.com/videoplay?docid=1&srcurl=http%3A%2F%2F";

struct SourceCase {
    const char* name;
    std::wstring link;
    const wchar_t* saved;     // the result buffer afterwards
    const char* box;          // the one box shown, or null for none
    const char* logLine;      // a line the log must hold, or null
};

const SourceCase kSourceCases[] = {
    {"negative id at the end", kPage + L"video.google.com%2Fvideoplay%3Fdocid%3D-4242",
     L"http://video.google.com/videofile/-4242.flv?docid=-4242&itag=5", nullptr,
     "google: Save stream from <http://video.google.com/videofile/-4242.flv?docid=-4242&itag=5>"},
    {"id before more parameters", kPage + L"video.google.com%2Fvideoplay%3Fdocid%3D987&hl=en&q=x",
     L"http://video.google.com/videofile/987.flv?docid=987&itag=5", nullptr, nullptr},
    {"no srcurl", L"http://video.google.com/videoplay?docid=5&hl=en", L"", nullptr, "ERROR - could not find srcurl"},
    {"youtube source", kPage + L"www.youtube.com%2Fwatch%3Fv%3Dabc123&feature=related",
     L"http://v7.cache.youtube.com/get_video?video_id=abc123", nullptr, "youtube: url = </watch?v=abc123>"},
    // The file host of Stage6 is a server the system knows.
    {"stage6 file host", kPage + SiteHosts::stage6VideoHost.wide + L"%2F123%2F.divx", L"", nullptr, nullptr},
    {"numeric host", kPage + L"10.0.0.7%2Fclips%2Fa.flv", L"", nullptr, nullptr},
    {"table service host", kPage + L"www.kewego.com%2Fvideo%2Fx1", L"", nullptr, nullptr},
    {"delivery network host", kPage + L"a1.g.akamai.net%2Fclip.flv", L"", nullptr, nullptr},
    {"host after a later http://", kPage + L"www.veoh.com%2Fgo%3Fto%3Dhttp%3A%2F%2Fbad.example%2Fa.flv", L"",
     "Video is hosted on an unsupported server (bad.example).", nullptr},
    // Escapes in lower case match neither source prefix; the host is then
    // everything up to the end, which names YouTube and is accepted.
    {"lower-case escapes", kPage + L"www.youtube.com%2fwatch%3fv%3dabc123", L"", nullptr, nullptr},
    {"unsupported server", kPage + L"www.myvideos.example%2Fclip.flv", L"",
     "Video is hosted on an unsupported server (www.myvideos.example).", nullptr},
    {"over-long id", kPage + L"video.google.com%2Fvideoplay%3Fdocid%3D" + std::wstring(300, L'7'), L"", nullptr,
     "ERROR - google: document id of 300 characters too long"},
    // An id that fits, but whose narrow form twice does not fit the address.
    {"address too long once narrow", kPage + L"video.google.com%2Fvideoplay%3Fdocid%3D" + std::wstring(255, L'\u4e2d'),
     L"", nullptr, "ERROR - google: stream address too long"},
};

TEST_F(GoogleVideoTest, SourceCasesInSaveMode) {
    for (const SourceCase& c : kSourceCases) {
        SCOPED_TRACE(c.name);
        ombrix::sim::SimulatedDevice local{PLAYER_EXE};
        WCHAR result[ResultCapacity] = L"";
        ResolveGoogleVideo(c.link.c_str(), result, ChoiceSave);

        EXPECT_STREQ(c.saved, result);
        const std::string boxLog = local.boxes();
        if (c.box) {
            EXPECT_EQ("{\"kind\":\"box\",\"caption\":\"Ombrix\",\"text\":\"" + std::string(c.box) +
                          "\",\"flags\":65536}\n",
                      boxLog);
        } else {
            EXPECT_EQ("", boxLog);
        }
        if (c.logLine) {
            EXPECT_NE(std::string::npos, local.diag().find(std::string(c.logLine) + "\r\n")) << local.diag();
        }
        EXPECT_FALSE(local.device.exists(ombrix::sim::SimulatedDevice::kPlaylist));
        // No page of Google Video is ever fetched.
        for (const std::string& request : local.simulator.requests())
            EXPECT_EQ(std::string::npos, request.find("video.google.com")) << request;
    }
}

TEST_F(GoogleVideoTest, HostedVideoPlaysWithTheIdTwice) {
    ResolveGoogleVideo((kPage + L"video.google.com%2Fvideoplay%3Fdocid%3D-4242&hl=en").c_str(), nullptr, ChoicePlay);

    expectPlayed("http://video.google.com/videofile/-4242.flv?docid=-4242&itag=5");
    EXPECT_TRUE(logged("CM connect: server = video.google.com"));
    EXPECT_EQ(std::string::npos, world.diag().find("google: Save")) << world.diag();
    EXPECT_EQ("", world.boxes());
}

TEST_F(GoogleVideoTest, YoutubeSourcePlaysThroughTheYoutubeResolver) {
    ResolveGoogleVideo((kPage + L"www.youtube.com%2Fwatch%3Fv%3Dabc123&feature=related").c_str(), nullptr, ChoicePlay);

    EXPECT_TRUE(requested("www.youtube.com /watch?v=abc123"));
    expectPlayed("http://v7.cache.youtube.com/get_video?video_id=abc123");
}

}  // namespace
}  // namespace ombrix::test
