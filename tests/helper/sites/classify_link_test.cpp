// Link classification: which address gets which kind, and the pattern
// searches the tests are made with.
#include "sites/classify_link.h"

#include "temp_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The row index is ORed into KindTableRow, so Row(3) is the answer expected for the fourth entry
// of the site table.
constexpr SiteKind Row(int index) { return static_cast<SiteKind>(KindTableRow | index); }

struct LinkCase {
    const wchar_t* address;
    SiteKind kind;
};

// Named sites, their transcoder forms, and the scheme and case rules.
const LinkCase namedSiteCases[] = {
    {L"http://www.youtube.com/watch?v=abc123", KindYoutube},
    {L"http://www.youtube.com/cthru?key=1&url=x", KindYoutube},
    {L"HTTP://www.youtube.com/watch?v=abc123", KindYoutube},
    {L"http://WWW.YOUTUBE.COM/watch?v=abc123", KindNone},
    {L"https://www.youtube.com/watch?v=abc123", KindNone},
    {L"www.youtube.com/watch?v=abc123", KindNone},
    {L"http://www.youtube.com/user/somebody", KindNone},
    {L"http://www.skweezer.net/s.aspx/-/www~youtube~com/watch?v=abc", KindYoutube},
    {L"http://WWW.SKWEEZER.NET/s.aspx/-/www~youtube~com/watch?v=abc", KindNone},
    {L"http://m.mobetube.com/watch?v=abc", KindYoutube},
    {L"http://video.google.com/videoplay?docid=-123", KindGoogleVideo},
    {L"http://video.google.com/url?docid=77&q=x", KindGoogleVideo},
    {L"http://video.google.com/?q=cats", KindNone},
    {L"http://www.skweezer.net/s.aspx/-/video~google~com/videoplay?docid=1", KindGoogleVideo},
    {L"http://www.skweezer.net/s.aspx/-/video~google~com/url?docid=1", KindGoogleVideo},
    {L"http://video~google~com/videoplay?docid=1", KindNone},
    {L"http://stage6.divx.com/user/x/video/1234/title", KindStage6},
    {L"http://stage6.divx.com/search?next=/video/", KindStage6},
    {L"http://stage6.divx.com/user/x", KindNone},
    {L"http://www.skweezer.net/s.aspx/-/stage6~divx~com/video/1", KindNone},
    {L"http://www.tv-links.co.uk/video/4711/", KindTvlinks},
    {L"http://www.skweezer.net/s.aspx/-/www~tv-links~co~uk/video/4711", KindTvlinks},
    {L"http://www.tv-links.co.uk/show/4711/", KindNone},
    {L"http://www.tv-links.co.uk/x/video/4711/", KindNone},
    {L"http://video.google.com/x/videoplay?docid=1", KindNone},
    {L"http://www.crunchyroll.com/showmedia?id=5", KindCrunchyroll},
    {L"http://www.crunchyroll.com/x/showmedia?id=5", KindNone},
    {L"http://www.skweezer.net/s.aspx/-/www~crunchyroll~com/showmedia?id=5", KindCrunchyroll},
    // A link that passes two tests takes the earlier one.
    {L"http://stage6.divx.com/video/1?from=www.youtube.com/watch?v=1", KindYoutube},
    {L"http://www.youtube.com/channel?next=video.google.com/videoplay?docid=1", KindGoogleVideo},
};

// One direct link per table row, and the cases that tell rows apart.
const LinkCase tableRowCases[] = {
    {L"http://www.videovat.com/ug12", Row(0)},
    {L"http://www.videovat.com/videos/3456", Row(1)},
    {L"http://www.veoh.com/videos/v123abc?x=1", Row(2)},
    {L"http://www.tudou.com/programs/view/AbCdE/", Row(3)},
    {L"http://v.youku.com/v_show/id_XMTI3.html", Row(4)},
    {L"http://www.dailymotion.com/video/x12ab", Row(5)},
    {L"http://www.megavideo.com/?v=ABCDEFGH", Row(6)},
    {L"http://www.guba.com/watch/3000123", Row(7)},
    {L"http://www.kewego.com/video/iLyROoaft.html", Row(8)},
    {L"http://www.kewego.com/player/p1", Row(9)},
    {L"http://www.divxtube.com/screen.php?No=12", Row(10)},
    {L"http://www.eskimotube.com/1234-title.html", Row(11)},
    {L"http://www.clearclips.com/viewvideo/55/title", Row(12)},
    {L"http://www.stage6porn.com/list.php?movieid=9", Row(13)},
    {L"http://www.hardcoreporntube.com/view/77", Row(14)},
};

// The "ug" id needs two digits and counts only straight after the host, so /videos/ug12 belongs to
// row 1. Where a link satisfies two rows the lower index wins, as with /player/ and /video/ of
// Kewego (8 before 9) or Veoh and Guba (2 before 7). A Dailymotion path may follow other folders,
// but no path counts without its host. The last case shows that table rows accept the transcoder's
// host in capitals, which the named sites do not.
const LinkCase tableEdgeCases[] = {
    {L"http://www.videovat.com/ug1x", KindNone},
    {L"http://www.videovat.com/videos/ug12", Row(1)},
    {L"http://www.videovat.com/ug12?back=videovat.com/videos/", Row(0)},
    {L"http://www.kewego.com/player/?u=kewego.com/video/1", Row(8)},
    {L"http://www.kewego.com/channel/1", KindNone},
    {L"http://www.dailymotion.com/related/1/video/x9", Row(5)},
    {L"http://www.example.com/video/x9", KindNone},
    {L"http://www.eskimotube.com/about.html", KindNone},
    {L"http://www.veoh.com/videos/x?ref=www.guba.com/watch/1", Row(2)},
    {L"http://WWW.SKWEEZER.NET/s.aspx/-/www~veoh~com/videos/v1", Row(2)},
};

// The transcoder form of a direct link: host dots written as "~".
std::wstring Transcoded(const std::wstring& link) {
    std::wstring target = link.substr(7);
    const size_t slash = target.find(L'/');
    for (size_t i = 0; i < slash && i < target.size(); ++i) {
        if (target[i] == L'.')
            target[i] = L'~';
    }
    return L"http://www.skweezer.net/s.aspx/-/" + target;
}

// Each test gets a fresh device. The folder is made up front because the log is looked for there,
// as \My Documents\diag.txt.
class ClassifyLinkTest : public ::testing::Test {
protected:
    ombrix::test::TempDevice device;
    WCHAR copy[LinkCapacity];

    ClassifyLinkTest() { device.makeDir("\\My Documents"); }

    void ExpectKinds(const LinkCase* begin, const LinkCase* end) {
        for (const LinkCase* c = begin; c != end; ++c) {
            // The filler makes sure that the text compared below was written by this call and not
            // left by the case before. The link is expected in the copy even when the kind is
            // KindNone, as long as it fits.
            std::fill(std::begin(copy), std::end(copy), L'?');
            SCOPED_TRACE(testing::Message() << "address " << std::wstring(c->address).c_str());
            EXPECT_EQ(ClassifyLink(c->address, copy), c->kind);
            EXPECT_STREQ(copy, c->address);
        }
    }
};

TEST_F(ClassifyLinkTest, NamedSites) {
    ExpectKinds(std::begin(namedSiteCases), std::end(namedSiteCases));
}

TEST_F(ClassifyLinkTest, TableRows) {
    ExpectKinds(std::begin(tableRowCases), std::end(tableRowCases));
    ExpectKinds(std::begin(tableEdgeCases), std::end(tableEdgeCases));
}

TEST_F(ClassifyLinkTest, TranscodedTableLinksMatchTheirRow) {
    // Only the direct links are reused: the edge cases hold one that is in transcoder form
    // already.
    for (const LinkCase& c : tableRowCases) {
        const std::wstring proxied = Transcoded(c.address);
        SCOPED_TRACE(testing::Message() << "address " << proxied.c_str());
        EXPECT_EQ(ClassifyLink(proxied.c_str(), copy), c.kind);
    }
}

TEST_F(ClassifyLinkTest, LongestLinkFitsAndLongerIsRefused) {
    const std::wstring head = L"http://www.youtube.com/watch?v=";
    // The head has 31 characters, so 1368 times "x" fill it up to 1399, the most that fits beside
    // the terminating null. The literal 1399 below ties the test to a capacity of 1400, which the
    // expected log line names as well.
    const std::wstring longest = head + std::wstring(LinkCapacity - 1 - head.size(), L'x');
    ASSERT_EQ(longest.size(), 1399u);
    EXPECT_EQ(ClassifyLink(longest.c_str(), copy), KindYoutube);
    EXPECT_EQ(std::wstring(copy), longest);

    const std::wstring tooLong = longest + L"x";
    // The copy still holds the link that fitted, so it is overwritten first; the empty string
    // expected below must then come from the refusal itself.
    std::fill(std::begin(copy), std::end(copy), L'?');
    EXPECT_EQ(ClassifyLink(tooLong.c_str(), copy), KindNone);
    EXPECT_STREQ(copy, L"");
    EXPECT_NE(device.readFile("\\My Documents\\diag.txt").find("ERROR - link of 1400 characters too long"),
              std::string::npos);
}

TEST_F(ClassifyLinkTest, LongAddressesOfOtherSchemesAreNotLogged) {
    for (const wchar_t* scheme : {L"https://www.youtube.com/watch?v=", L"javascript:void(", L"data:text/html,"}) {
        // The tail alone fills the capacity, so the address is too long whatever its scheme. It is
        // refused with an empty copy like an over-long http link, but without the log line.
        const std::wstring address = scheme + std::wstring(LinkCapacity, L'x');
        SCOPED_TRACE(testing::Message() << std::wstring(scheme).c_str());
        EXPECT_EQ(ClassifyLink(address.c_str(), copy), KindNone);
        EXPECT_STREQ(copy, L"");
    }
    // The device is new for this test, so a missing file means that none of the three calls logged
    // anything.
    EXPECT_FALSE(device.exists("\\My Documents\\diag.txt"));
}

// Offset of a search result in its text, -1 for none.
template <typename Found>
long Offset(const wchar_t* text, Found found) {
    return found ? static_cast<long>(found - text) : -1;
}

// A "." in the pattern matches "." or "~" in the text, which lets one host pattern serve direct
// and transcoded links, while a "~" in the pattern does not match a dot. Each "#" takes one digit:
// "/ug##" fails at offset 0 of "/ug1/ug23" and is found at 4. An empty pattern is found at the
// start of a text, but not in an empty text, where wcsstr would find it.
TEST(FindPatternTest, Wildcards) {
    struct Case {
        const wchar_t* text;
        const wchar_t* pattern;
        long offset;
    } const cases[] = {
        {L"xa.by", L"a.b", 1},
        {L"xa~by", L"a.b", 1},
        {L"xa-by", L"a.b", -1},
        {L"a.b", L"a~b", -1},
        {L"ab12", L"#", 2},
        {L"/ug1", L"/ug##", -1},
        {L"/ug1/ug23", L"/ug##", 4},
        {L"Abc", L"abc", -1},
        {L"abc", L"", 0},
        {L"", L"", -1},
        {L"", L"a", -1},
        {L"ab", L"abc", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text).c_str() << " / " << std::wstring(c.pattern).c_str());
        EXPECT_EQ(Offset(c.text, FindPattern(c.text, c.pattern)), c.offset);
    }
}

// The length decides how much is compared: "abc" and "abd" agree over two characters and differ
// over three. A text or pattern that ends before the length is reached is no match, and a length
// of zero matches without comparing anything.
TEST(FindPatternTest, MatchPatternAtCountsOnlyTheGivenLength) {
    EXPECT_TRUE(MatchPatternAt(L"abc", L"abd", 2));
    EXPECT_FALSE(MatchPatternAt(L"abc", L"abd", 3));
    EXPECT_FALSE(MatchPatternAt(L"ab", L"abc", 3));
    EXPECT_FALSE(MatchPatternAt(L"abc", L"ab", 3));
    EXPECT_TRUE(MatchPatternAt(L"x", L"", 0));
}

// Only case is ignored: a "." in the needle is an ordinary character here and does not match "-".
// Empty texts and needles give the same answers as in FindPattern.
TEST(FindNoCaseTest, IgnoresLetterCase) {
    struct Case {
        const wchar_t* text;
        const wchar_t* needle;
        long offset;
    } const cases[] = {
        {L"xxWWW.Skweezer.NET/", L"www.skweezer.net", 2},
        {L"abc", L"ABC", 0},
        {L"a-b", L"a.b", -1},
        {L"abc", L"", 0},
        {L"", L"", -1},
        {L"ab", L"abc", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text).c_str() << " / " << std::wstring(c.needle).c_str());
        EXPECT_EQ(Offset(c.text, FindNoCase(c.text, c.needle)), c.offset);
    }
}

}  // namespace
