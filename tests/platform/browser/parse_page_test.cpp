// A large page is parsed in slices: every link, its text and its place, as
// a parse of the whole page gives them.
#include "parse_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParsePage, ALargePageGivesEveryLinkAsAWholeParseWould) {
    std::string html;
    html = "<html><head><title> Big  page </title><style>a { color: red }</style></head><body>\n";
    const int kLinks = 80000;  // some 5 MB: three slices
    for (int i = 0; i < kLinks; ++i) {
        html += "<p>Text <a href='/p" + std::to_string(i) + ".html'>link <b>" + std::to_string(i) + "</b></a> and ";
        // Anchors in a comment and a script that span where the slices
        // would end are no links and no place to cut.
        const size_t mark = html.size() < (2u << 20) ? 2u << 20 : 4u << 20;
        if (html.size() + 200 > mark && html.size() < mark) {
            std::string fake;
            for (int j = 0; j < 40; ++j) fake += "<a href='/fake'>no</a> ";
            html += mark == 2u << 20 ? "<!-- " + fake + " -->" : "<script>var s = \"" + fake + "\";</script>";
        }
        html += "more.</p>\n";
    }
    html += "</body></html>";
    ASSERT_GT(html.size(), 4u << 20);
    Page page = ParsePage(html, "http://site.test/dir/");
    EXPECT_EQ(page.title, "Big page");
    ASSERT_EQ(page.links.size(), static_cast<size_t>(kLinks));
    for (int i = 0; i < kLinks; ++i) {
        ASSERT_EQ(page.links[i].address, "http://site.test/p" + std::to_string(i) + ".html") << i;
        ASSERT_EQ(page.links[i].text, "link " + std::to_string(i)) << i;
    }
}

}  // namespace
