// The tv-links resolver against the simulator: each way a page embeds its
// link, each target service, the hand-on to another site's resolver, and
// each way the chain breaks.
#include "resolver_test.h"

#include "browser/load_dispatch.h"
#include "sites/resolvers.h"

namespace ombrix::test {
namespace {

using TvlinksTest = ResolverTest;

std::wstring PageLink(const std::string& name) {
    return L"http://www.tv-links.co.uk/video/" + std::wstring(name.begin(), name.end());
}

struct TargetCase {
    const char* page;
    const wchar_t* saved;
    const char* handedOn;  // the page link of the nested request, or null for a direct stream
};

// Pages in every embed form, pointing at every target service.
const TargetCase kTargetCases[] = {
    // Try 1 wins over the iframe that follows it.
    {"script", L"http://www.youtube.com/v/yt123", nullptr},
    {"param", L"http://content.divx.com/stage6/1234.divx", nullptr},
    {"embed", L"http://content.veoh.com/flash/p/v12345.flv?ct=3c1a", "http://www.veoh.com/videos/v12345?confirmed=1"},
    {"iframe", L"http://www42.megavideo.com/files/mv123e0f3/?dfile=video.flv", "http://www.megavideo.com/?v=mv123"},
    {"google", L"http://video.google.com/videofile/-4242.flv?docid=-4242&itag=5", nullptr},
    {"dailymotion", L"http://vid.dailymotion.com/flv/x3abc.flv?key=5a1b", nullptr},
    {"tudou", L"http://flv.tudou.com/flv/012/345/12345.flv", "http://www.tudou.com/programs/view/tdAbc/"},
    {"youku", L"http://k.youku.com/flv/ca00XNjU403000801004A1B2C.flv", "http://v.youku.com/v_show/id_ca00XNjU4.html"},
    {"guba", L"http://free.guba.com/download/psp/3000123.flv", "http://www.guba.com/watch/3000123"},
    {"flv", L"http://media.clipland.example/clips/show.flv", nullptr},
    // Try 2 wins over an embed before it, try 3 over an iframe before it.
    {"paramlast", L"http://content.divx.com/stage6/1234.divx", nullptr},
    {"embedlast", L"http://media.clipland.example/clips/show.flv", nullptr},
    // Without its closing quote the link runs to the end of the page text.
    {"unclosed", L"http://www.youtube.com/v/yt123", nullptr},
};

TEST_F(TvlinksTest, SavesEveryTargetIntoTheSameBuffer) {
    for (const TargetCase& c : kTargetCases) {
        SCOPED_TRACE(c.page);
        ombrix::sim::SimulatedDevice local{PLAYER_EXE};
        WCHAR result[ResultCapacity] = L"";
        ResolveTvlinks(PageLink(c.page).c_str(), result, ChoiceSave, LoadVideo);

        EXPECT_STREQ(c.saved, result);
        const std::string diag = local.diag();
        if (c.handedOn) {
            EXPECT_NE(std::string::npos,
                      diag.find("loadvideo: triggered, url = <" + std::string(c.handedOn) + ">\r\n"))
                << diag;
        } else {
            EXPECT_NE(std::string::npos, diag.find("tvlinks: Save stream from <")) << diag;
        }
        EXPECT_EQ("", local.boxes());
        EXPECT_FALSE(local.device.exists(ombrix::sim::SimulatedDevice::kPlaylist));
    }
}

TEST_F(TvlinksTest, PlaysADirectStream) {
    ResolveTvlinks(PageLink("flv").c_str(), nullptr, ChoicePlay, LoadVideo);

    EXPECT_TRUE(requested("www.tv-links.co.uk /video/flv"));
    expectPlayed("http://media.clipland.example/clips/show.flv");
    EXPECT_EQ("", world.boxes());
}

TEST_F(TvlinksTest, PlaysThroughTheVeohRowWithTheSameChoice) {
    ResolveTvlinks(PageLink("embed").c_str(), nullptr, ChoicePlay, LoadVideo);

    EXPECT_TRUE(requested("www.veoh.com /rest/video/v12345/details"));
    expectPlayed("http://content.veoh.com/flash/p/v12345.flv?ct=3c1a");
}

TEST_F(TvlinksTest, TranscodedLinkReadsTheSamePage) {
    WCHAR result[ResultCapacity] = L"";
    ResolveTvlinks(L"http://www.skweezer.net/s.aspx/-/www~tv-links~co~uk/video/flv", result, ChoiceSave,
                   LoadVideo);

    EXPECT_TRUE(requested("www.tv-links.co.uk /video/flv"));
    EXPECT_STREQ(L"http://media.clipland.example/clips/show.flv", result);
}

struct FailureCase {
    const char* name;
    std::string page;
    std::vector<std::string> logLines;  // in this order
    const char* box;                    // the one box; "": none at all; null: the web layer's
};

TEST_F(TvlinksTest, BrokenChainsAreReported) {
    const FailureCase cases[] = {
        {"no <html>", "nohtml", {"ERROR - could not find html code"}, nullptr},
        {"no embed", "nolink", {"ERROR - could not find embedded link"}, ""},
        {"no http://", "badlink", {"ERROR - bad link2"}, ""},
        {"dead forward", "deadlink", {"ERROR - could not resolve video link"}, nullptr},
        {"missing token", "notoken", {"ERROR - tvlinks -> veoh, missing token.", "ERROR - redirect failed"},
         "Tvlinks redirect failed, invalid link.\n____________________\n\nwww.veoh.com\n/videodetails2.swf?id=anonymous"},
        {"tudou without /v/", "tudouplain", {"ERROR - redirect failed"},
         "Video web site (www.tudou.com) is not supported by Ombrix."},
        {".flv in the middle", "flvmiddle", {"ERROR - redirect failed"},
         "Video web site (media.clipland.example) is not supported by Ombrix."},
        {"unknown site", "unknown", {"ERROR - redirect failed"},
         "Video web site (www.unknown-videos.example) is not supported by Ombrix."},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ombrix::sim::SimulatedDevice local{PLAYER_EXE};
        WCHAR result[ResultCapacity] = L"";
        ResolveTvlinks(PageLink(c.page).c_str(), result, ChoiceSave, LoadVideo);

        EXPECT_STREQ(L"", result);
        const std::string diag = local.diag();
        size_t at = 0;
        for (const std::string& line : c.logLines) {
            at = diag.find(" - " + line + "\r\n", at);
            EXPECT_NE(std::string::npos, at) << line << "\n" << diag;
        }
        if (c.box && *c.box) {
            EXPECT_EQ(std::vector<std::string>{c.box}, BoxTexts(local));
        } else if (c.box) {
            EXPECT_EQ("", local.boxes());
        }
    }
}

TEST_F(TvlinksTest, CapitalSchemeGivesNoPathAndFetchesNothing) {
    ResolveTvlinks(L"HTTP://WWW.TV-LINKS.CO.UK/VIDEO/SCRIPT", nullptr, ChoicePlay, LoadVideo);

    EXPECT_TRUE(logged(" - CM connect: server = www.tv-links.co.uk"));
    EXPECT_TRUE(logged(" - ERROR - could not find html code"));
    EXPECT_EQ(world.simulator.requests(), std::vector<std::string>{});
    EXPECT_EQ("", world.boxes());
}

TEST_F(TvlinksTest, IncompletePlaylistDoesNotStartThePlayer) {
    // With tracing off the playlist is the first file written.
    loggingEnabled = 0;
    CeSeamFail("WriteFile", 0, 0, 1);
    ResolveTvlinks(PageLink("flv").c_str(), nullptr, ChoicePlay, LoadVideo);

    ASSERT_EQ(1u, boxes().size());
    EXPECT_NE(std::string::npos, boxes()[0].find("writing m3u playlist failed"));
    EXPECT_FALSE(PlayerRunning());
}

}  // namespace
}  // namespace ombrix::test
