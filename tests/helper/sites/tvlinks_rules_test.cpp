// The target-service rules of tv-links, one row per case, and the site
// kinds of the page links they build.
#include "resolver_test.h"

#include "diag/alloc_retry.h"
#include "sites/derive_ptype.h"
#include "sites/site_hosts.h"
#include "sites/tvlinks_redirect.h"

namespace ombrix::test {
namespace {

using TvlinksRulesTest = ResolverTest;

// The start of the box for a missing token or an over-long link. Each row appends the server, a
// line break and the path exactly as they were passed in.
const std::string kInvalidLink = "Tvlinks redirect failed, invalid link.\n____________________\n\n";

// A row sets `direct` or `page` but not both; with both null, the redirect must fail. The server
// and path are strings, not literals, so that rows can build very long ones.
struct RuleCase {
    const char* name;
    std::wstring server;
    std::wstring path;
    const char* direct;      // the stream address, or null
    const wchar_t* page;     // the page link, or null
    const char* logLine;     // the rule's message, or null
    std::string box;         // the box shown, or "" for none
};

// Cuts each wide character down to a char, which is right only for ASCII text such as the links
// traced below.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Has to stand before kRuleCases, which keeps its c_str(): objects at namespace scope in one
// source file are initialised in the order they are written.
const std::string kStage6File = std::string("http://") + SiteHosts::stage6VideoHost.narrow + "/123/.divx";

// The labels R1 to R10 follow the order of the rules, so cache.google.com with a get_video path
// and a YouTube origin plays directly under R1 and never reaches R2. Tokens end at the next
// parameter: "docid%3D-12&h=1" gives -12, used twice in the address. "nav=1&v=MV9" gives v=1,
// since the search stops inside "nav=". R3 also undoes the percent coding of its address. R9 looks
// at the first ".flv" only, so /a.flv/b.flv falls through to the unsupported message.
const RuleCase kRuleCases[] = {
    {"R1 youtube server", L"www.youtube.com", L"/v/yt1", "http://www.youtube.com/v/yt1", nullptr, nullptr, ""},
    {"R1 divx server", L"files.divx.com", L"/s6/9.divx", "http://files.divx.com/s6/9.divx", nullptr, nullptr, ""},
    // The Stage6 resolver's own file host plays directly.
    {"R1 stage6 file host", SiteHosts::stage6VideoHost.wide, L"/123/.divx",
     kStage6File.c_str(), nullptr, nullptr, ""},
    {"R1 get_video path before google", L"cache.google.com", L"/get_video?origin=youtube.com&id=3",
     "http://cache.google.com/get_video?origin=youtube.com&id=3", nullptr, nullptr, ""},
    {"R1 get_video without origin", L"cache.example.net", L"/get_video?from=youtube.com&id=3", nullptr, nullptr,
     nullptr, "Video web site (cache.example.net) is not supported by Ombrix."},
    {"R2 google", L"video.google.com", L"/gp.swf?u=x%3Fdocid%3D-12&h=1",
     "http://video.google.com/videofile/-12.flv?docid=-12&itag=5", nullptr, nullptr, ""},
    {"R2 token to the end", L"video.google.com", L"/gp.swf?docid%3D55", "http://video.google.com/videofile/55.flv?docid=55&itag=5",
     nullptr, nullptr, ""},
    {"R2 no token", L"video.google.com", L"/gp.swf?docId=55", nullptr, nullptr,
     "ERROR - tvlinks -> google, missing token.", kInvalidLink + "video.google.com\n/gp.swf?docId=55"},
    {"R3 dailymotion", L"www.dailymotion.com", L"/swf/x?url=http%3A%2F%2Fv.dailymotion.com%2Fa.flv%3Fk%3D1",
     "http://v.dailymotion.com/a.flv?k=1", nullptr, nullptr, ""},
    {"R3 no token", L"www.dailymotion.com", L"/swf/x", nullptr, nullptr,
     "ERROR - tvlinks -> dailymotion, missing token.", kInvalidLink + "www.dailymotion.com\n/swf/x"},
    // The first "v=" ends a longer parameter name.
    {"R4 megavideo", L"www.megavideo.com", L"/p.swf?nav=1&v=MV9", nullptr, L"http://www.megavideo.com/?v=1", nullptr,
     ""},
    {"R4 no token", L"www.megavideo.com", L"/p.swf?id=1", nullptr, nullptr,
     "ERROR - tvlinks -> megavideo, missing token.", kInvalidLink + "www.megavideo.com\n/p.swf?id=1"},
    {"R5 tudou", L"www.tudou.com", L"/v/tdX?r=1", nullptr, L"http://www.tudou.com/programs/view/tdX/", nullptr, ""},
    {"R5 without /v/ to R9", L"www.tudou.com", L"/files/a.flv", "http://www.tudou.com/files/a.flv", nullptr, nullptr,
     ""},
    {"R6 veoh", L"www.veoh.com", L"/p.swf?permalinkId=v9&id=a", nullptr, L"http://www.veoh.com/videos/v9?confirmed=1",
     nullptr, ""},
    {"R6 no token", L"www.veoh.com", L"/p.swf?id=a", nullptr, nullptr, "ERROR - tvlinks -> veoh, missing token.",
     kInvalidLink + "www.veoh.com\n/p.swf?id=a"},
    {"R7 youku", L"player.youku.com", L"/player.php/VideoIDS=XN1&e=1/v.swf", nullptr,
     L"http://v.youku.com/v_show/id_ca00XN1.html", nullptr, ""},
    {"R7 no token", L"player.youku.com", L"/player.php/v.swf", nullptr, nullptr,
     "ERROR - tvlinks -> youku, missing token.", kInvalidLink + "player.youku.com\n/player.php/v.swf"},
    {"R8 guba", L"www.guba.com", L"/f/root.swf?bid=30", nullptr, L"http://www.guba.com/watch/30", nullptr, ""},
    {"R8 no token", L"www.guba.com", L"/f/root.swf", nullptr, nullptr, "ERROR - tvlinks -> guba, missing token.",
     kInvalidLink + "www.guba.com\n/f/root.swf"},
    {"R9 .flv ending", L"media.example.org", L"/a/b.flv", "http://media.example.org/a/b.flv", nullptr, nullptr, ""},
    {"R10 first .flv not at the end", L"media.example.org", L"/a.flv/b.flv", nullptr, nullptr, nullptr,
     "Video web site (media.example.org) is not supported by Ombrix."},
    {"R10 unknown", L"media.example.org", L"/player.swf", nullptr, nullptr, nullptr,
     "Video web site (media.example.org) is not supported by Ombrix."},
    // Over-long results are refused with the rule's message, never cut.
    {"R1 too long", L"www.youtube.com", L"/v/" + std::wstring(1400, L'y'), nullptr, nullptr,
     "ERROR - tvlinks -> direct, link too long.", kInvalidLink + "www.youtube.com\n/v/" + std::string(1400, 'y')},
    {"R4 too long", L"www.megavideo.com", L"/p.swf?v=" + std::wstring(1390, L'm'), nullptr, nullptr,
     "ERROR - tvlinks -> megavideo, missing token.",
     kInvalidLink + "www.megavideo.com\n/p.swf?v=" + std::string(1390, 'm')},
};

// Every row is checked on all its outputs: the return value, both pointers, the log and the boxes.
TEST_F(TvlinksRulesTest, EachRuleGivesItsResult) {
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        ombrix::sim::SimulatedDevice local{PLAYER_EXE};
        // Neither pointer starts as null, so the null checks below hold only if TvlinksRedirect
        // itself sets both, on failure too.
        char* direct = reinterpret_cast<char*>(1);
        WCHAR* page = reinterpret_cast<WCHAR*>(1);
        const bool ok = TvlinksRedirect(c.server.c_str(), c.path.c_str(), &direct, &page);
        // The owners take the blocks before the first check, so they are released however the
        // checks turn out. The raw pointers stay readable until the end of the pass.
        HeapPtr<char> directOwner(direct);
        HeapPtr<WCHAR> pageOwner(page);

        // True exactly when one of the two results is expected.
        EXPECT_EQ(c.direct != nullptr || c.page != nullptr, ok);
        // EXPECT_STREQ accepts null and treats it as equal to null only, so an empty string would
        // not pass for a missing result.
        EXPECT_STREQ(c.direct, direct);
        EXPECT_STREQ(c.page, page);
        const std::string diag = local.diag();
        // Without a rule message the log must hold no "ERROR" at all. That covers the unsupported
        // sites too: they show a box but log no error.
        if (c.logLine) {
            EXPECT_NE(std::string::npos, diag.find(std::string(" - ") + c.logLine + "\r\n")) << diag;
        } else {
            EXPECT_EQ(std::string::npos, diag.find("ERROR")) << diag;
        }
        // No box and a box with empty text are different things, so the first is checked on the
        // raw record. Otherwise the list must hold this one text and nothing more, which also
        // catches a second box.
        if (c.box.empty()) {
            EXPECT_EQ("", local.boxes());
        } else {
            EXPECT_EQ(std::vector<std::string>{c.box}, BoxTexts(local));
        }
    }
}

// The number joined to KindTableRow is the row's index in SiteTable: 4 is Youku and 7 is Guba, as
// in the site table tests. Several links have the form of the pages that the redirect rules build,
// so a page link from TvlinksRedirect finds its site. Both host and path count: youtube.com/user/x
// has the right host but no watch path, example.org/watch/1 has Guba's path on a foreign host, and
// both give KindNone.
TEST(DerivePtype, FirstMatchingSiteGivesTheKind) {
    const struct {
        const wchar_t* link;
        int kind;
    } cases[] = {
        {L"http://video.google.com/videoplay?docid=1", KindGoogleVideo},
        // Google Video is tried before YouTube.
        {L"http://video.google.com/videoplay?docid=1&r=www.youtube.com/watch?v=2", KindGoogleVideo},
        {L"http://www.youtube.com/watch?v=1", KindYoutube},
        {L"http://stage6.divx.com/video/1/", KindStage6},
        {L"http://www.crunchyroll.com/showmedia?id=1", KindCrunchyroll},
        {L"http://www.veoh.com/videos/v1?confirmed=1", KindTableRow | 2},
        {L"http://www.tudou.com/programs/view/t1/", KindTableRow | 3},
        {L"http://v.youku.com/v_show/id_ca001.html", KindTableRow | 4},
        {L"http://www.megavideo.com/?v=1", KindTableRow | 6},
        {L"http://www.guba.com/watch/1", KindTableRow | 7},
        {L"http://www.youtube.com/user/x", KindNone},
        {L"http://www.example.org/watch/1", KindNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind, DerivePtype(c.link)) << Narrow(c.link);
}

}  // namespace
}  // namespace ombrix::test
