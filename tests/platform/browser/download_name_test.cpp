// The file names the browser gives downloads: never a path, never hidden.
#include "browser_fetch.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadName, KeepsOnlyASafeLastSegment) {
    struct Case {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://site.test/media/clip.flv", "clip.flv"},
        {"http://site.test/get?file=a/b.flv", "get"},
        {"http://site.test/a%2F..%2Fb.flv#frag", "a_2F.._2Fb.flv"},
        {"http://site.test/..", "download"},
        {"http://site.test/...hidden", "hidden"},
        {"http://site.test/", "download"},
        {"http://site.test", "download"},
        {"http://site.test/dir\\..\\evil.exe", "dir_.._evil.exe"},
        {"http://site.test/we ird:na*me.flv", "we_ird_na_me.flv"},
        {"http://site.test/caf\xc3\xa9.flv", "caf__.flv"},
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadFileName(c.address), c.name) << c.address;
    EXPECT_EQ(DownloadFileName("http://site.test/" + std::string(300, 'x')).size(), 64u);
}

TEST(DownloadName, HtmlIsKnownByItsMediaType) {
    EXPECT_TRUE(IsHtml("text/html"));
    EXPECT_TRUE(IsHtml("Text/HTML; charset=utf-8"));
    EXPECT_FALSE(IsHtml("text/plain"));
    EXPECT_FALSE(IsHtml("video/x-flv"));
    EXPECT_FALSE(IsHtml(""));
}

}  // namespace
