// The whole chain for every kind of site: a tap on a demo link in the
// browser, the menu answered, the page fetched and resolved, and then the
// player reading the stream, the browser downloading it, or the page shown.
#include <gtest/gtest.h>

#include <ostream>

#include "demo_links.h"
#include "installed_device.h"
#include "param_name.h"
#include "text_match.h"

namespace ombrix::demo {

// Names the link in test output by its site and action; the address would
// make a long name.
void PrintTo(const DemoLink& link, std::ostream* os) { *os << link.site << " (" << ActionName(link.action) << ")"; }

}  // namespace ombrix::demo

namespace {

using ombrix::demo::DemoAction;
using ombrix::demo::DemoLink;
using ombrix::test::InstalledDevice;

class SiteChain : public testing::TestWithParam<DemoLink> {
protected:
    void SetUp() override {
        ASSERT_EQ(device.installResult.exitCode, 0) << device.installResult.out << device.installResult.err;
    }

    const std::string link{GetParam().link};
    InstalledDevice device;
};

TEST_P(SiteChain, DoesWhatTheMenuAsked) {
    const DemoAction action = GetParam().action;
    const auto result = device.browse(link, std::string(MenuAnswer(action)));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string ui = device.ui();
    if (action == DemoAction::Page)
        EXPECT_EQ(ui, "");
    else
        EXPECT_NE(ui.find("\"answer\":" + std::string(MenuAnswer(action))), std::string::npos) << ui;
    EXPECT_EQ(ui.find("\"kind\":\"box\""), std::string::npos) << ui;

    switch (action) {
    case DemoAction::Play: {
        const std::string playlist = device.device.readFile(InstalledDevice::kPlaylist);
        const auto entry = ombrix::test::SearchText(playlist, "\n(http://[^\r\n]+)");
        ASSERT_FALSE(entry.empty()) << playlist;
        EXPECT_EQ(result.out.rfind("menu: Play video\ncancelled " + link + "\nplaying " + entry[1] +
                                       " in player.exe (pid ",
                                   0),
                  0u)
            << result.out;
        const std::string log = device.waitForPlayer();
        EXPECT_NE(log.find("open " + entry[1] + "\n"), std::string::npos) << log;
        EXPECT_TRUE(ombrix::test::TextHas(log, "play: stream video fourcc=FLV1\n")) << log;
        EXPECT_TRUE(ombrix::test::TextHas(log, "play: read [1-9][0-9]* video and [1-9][0-9]* audio packets")) << log;
        break;
    }
    case DemoAction::Save: {
        const std::string asked = "menu: Save video\ncancelled " + link + "\nnavigate http://";
        ASSERT_EQ(result.out.rfind(asked, 0), 0u) << result.out;
        const auto saved = ombrix::test::SearchText(result.out, "\nsaved (.+) \\([0-9]+ bytes\\)\n$");
        ASSERT_FALSE(saved.empty()) << result.out;
        EXPECT_EQ(device.device.readFile(saved[1]), ombrix::sim::SiteSimulator::Flv());
        EXPECT_FALSE(device.device.exists(InstalledDevice::kPlaylist));
        break;
    }
    case DemoAction::LinkedPage:
    case DemoAction::Page:
        EXPECT_EQ(result.out.rfind(std::string(action == DemoAction::LinkedPage ? "menu: Linked page\n" : "") +
                                       "navigate " + link + "\nloaded " + link + " (200, ", 0), 0u) << result.out;
        EXPECT_FALSE(device.device.exists(InstalledDevice::kPlaylist));
        break;
    }
}

// The site's name as a test name.
std::string TestName(const testing::TestParamInfo<DemoLink>& info) { return ombrix::test::ParamName(info.param.site); }

INSTANTIATE_TEST_SUITE_P(DemoLinks, SiteChain,
                         testing::ValuesIn(ombrix::demo::DemoLinks().begin(), ombrix::demo::DemoLinks().end()),
                         TestName);

}  // namespace
