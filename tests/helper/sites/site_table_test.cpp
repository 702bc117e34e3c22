// The site table and host settings hold together: composed texts read as
// written, hosts contain their domain words, and the Megavideo decoder undoes
// its site's coding.
#include "sites/decode_megavideo_link.h"
#include "sites/site_hosts.h"
#include "sites/site_table.h"

#include "diag/alloc_retry.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace SiteHosts;

// The setting text as a narrow and a wide view.
struct Setting {
    // Both views point into the setting's own arrays and copy nothing, so the setting must outlive
    // them.
    std::string_view narrow;
    std::wstring_view wide;
};

// SiteText is a different type for each N, so texts of different lengths could not share one
// array. This turns them all into the same pair of views. One length serves both, as the narrow
// and wide forms have the same number of characters.
template <size_t N>
Setting S(const SiteText<N>& text) {
    return {std::string_view(text.narrow, text.length), std::wstring_view(text.wide, text.length)};
}

// The composed texts read exactly as the services write them.
TEST(SiteTableTest, ComposedMarkersReadAsWritten) {
    // An ASSERT, because the checks below index up to row 14: with fewer rows the test has to stop
    // before it reads past the table.
    ASSERT_EQ(SiteTableCount, 15u);
    EXPECT_STREQ(SiteTable[4].linkPrefix, "http://f.youku.com/player/getFlvPath/fileid/");
    // One field can hold several prefixes, separated by "|", and here each of the three starts
    // with "@".
    EXPECT_STREQ(SiteTable[7].scanPrefix,
                 "@http://free.guba.com/download/psp/|@http://free.guba.com/download/mpeg4/|"
                 "@http://free.guba.com/download/original/");
    EXPECT_STREQ(SiteTable[14].scanPrefix, "http://hardcoreporntube.com/flvideo/");
    // Compares the characters, so the two fields may be one shared text or two equal ones.
    EXPECT_STREQ(SiteTable[14].linkPrefix, SiteTable[14].scanPrefix);
    EXPECT_STREQ(SiteTable[11].hostPattern, L"eskimotube.com/#");
    // Only the dot of the domain is written as "~"; the one in list.php stays. The transcoder link
    // in the YouTube tests writes its host the same way.
    EXPECT_STREQ(SiteTable[13].proxiedLinkPattern, L"stage6porn~com/list.php?movieid=");
}

// Null is how a row says that it lacks a field. An empty string would fail these checks, even
// though it prints as nothing.
TEST(SiteTableTest, AbsentFieldsAreNullNotEmpty) {
    EXPECT_EQ(SiteTable[0].idPrefix, nullptr);
    EXPECT_EQ(SiteTable[0].fetchHost, nullptr);
    EXPECT_EQ(SiteTable[4].linkSuffix, nullptr);
    EXPECT_EQ(SiteTable[5].linkPrefix, nullptr);
    for (size_t i = 0; i < SiteTableCount; ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_NE(SiteTable[i].scanPrefix, nullptr);
        EXPECT_NE(SiteTable[i].scanPostfix, nullptr);
        // Compares two truth values, so it fails both when row 6 loses its routine and when
        // another row gains one.
        EXPECT_EQ(SiteTable[i].siteRoutine != nullptr, i == 6);
        EXPECT_EQ(SiteTable[i].resolvePageFirst, 0);
    }
}

// The rows are known here by index alone: 3, 12 and 14 forbid saving and the other twelve allow
// it. Inserting or moving a row means changing these numbers, and those in the tests above.
TEST(SiteTableTest, SaveIsGreyedForTudouClearClipsAndHardcorePornTube) {
    for (size_t i = 0; i < SiteTableCount; ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_EQ(SiteTable[i].saveAllowed != 0, i != 3 && i != 12 && i != 14);
    }
}

// Every setting exists as narrow and as wide text, so each pair is checked in both; a change made
// to only one of them shows up here. The Stage6 video host is held only to the shorter divxWord,
// while the web host must contain the full divxDomain.
TEST(SiteHostsTest, HostsContainTheirDomainWords) {
    const std::pair<Setting, Setting> hostAndWord[] = {
        {S(youtubeWebHost), S(youtubeDomain)},     {S(googleVideoHost), S(googleDomain)},
        {S(crunchyrollWebHost), S(crunchyrollDomain)}, {S(divxDomain), S(divxWord)},
        {S(stage6WebHost), S(divxDomain)},        {S(stage6VideoHost), S(divxWord)},
        {S(megavideoWebHost), S(megavideoDomain)},
        {S(tudouWebHost), S(tudouDomain)},        {S(veohWebHost), S(veohDomain)},
        {S(youkuVideoHost), S(youkuDomain)},      {S(youkuFileHost), S(youkuDomain)},
        {S(gubaWebHost), S(gubaDomain)},          {S(gubaDownloadHost), S(gubaDomain)},
        {S(clearclipsWebHost), S(clearclipsDomain)},
    };
    for (const auto& [host, word] : hostAndWord) {
        SCOPED_TRACE(testing::Message() << host.narrow << " / " << word.narrow);
        EXPECT_NE(host.narrow.find(word.narrow), std::string_view::npos);
        EXPECT_NE(host.wide.find(word.wide), std::wstring_view::npos);
    }
}

// Each result ends in "?dfile=video.flv", even for empty input. Characters that have no code pass
// through, like the SS and OO in the third row, and the \x7F is dropped. Codes are matched by
// case: %5C is decoded, but %5c is kept as it stands. The literal with \x7F is split in two
// because the hex escape would otherwise take in the b after it.
TEST(DecodeMegavideoLinkTest, UndoesTheCoding) {
    struct Case {
        const char* coded;
        const char* plain;
    } const cases[] = {
        {"%5C_%5E", "abc?dfile=video.flv"},
        {"", "?dfile=video.flv"},
        {"UIIM%07%12%12SS%13Y%0D%09%13PXYT%5C%12f%5BOO", "http://SS.d04.media/ffOO?dfile=video.flv"},
        {"%0C%0F%0E%09%08%0B%0A%05%04", "123456789?dfile=video.flv"},
        {"ZJKRQN", "gwvols?dfile=video.flv"},
        {"a\x7F" "b", "ab?dfile=video.flv"},
        {"%5c%2F", "%5c%2F?dfile=video.flv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coded);
        // The decoder takes a pointer to writable characters, so it gets a copy and not the
        // literal.
        std::string text = c.coded;
        // The decoder returns a block that the caller owns; HeapPtr releases it at the end of each
        // pass.
        HeapPtr<char> plain(DecodeMegavideoLink(text.data()));
        EXPECT_STREQ(plain.get(), c.plain);
    }
}

}  // namespace
