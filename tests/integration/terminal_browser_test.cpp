// The browser used by hand: iexplore on a terminal of its own, a person
// typing addresses, link numbers and menu answers at its one prompt.
#include <gtest/gtest.h>

#include <string>

#include "installed_device.h"
#include "terminal_session.h"
#include "text_match.h"

namespace {

using ombrix::test::InstalledDevice;
using ombrix::test::TerminalSession;

// One session takes two links through the menu: the first ends in the player, the second in an
// error box. The browser is started without OMBRIX_MENU_ANSWERS, so the test types each answer,
// and it waits for the matching prompt before each one.
TEST(TerminalBrowser, TypedLinkMenuAnsweredByNumberAndBoxConfirmed) {
    InstalledDevice device;
    ASSERT_EQ(device.installResult.exitCode, 0) << device.installResult.err;
    TerminalSession browser({IEXPLORE});
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(browser.awaitText("iexplore> ")) << browser.screen();

    // Blanks around it and no scheme: the address is made whole.
    browser.type("   www.youtube.com/watch?v=dQw4w9WgXcQ  \n");
    // The browser's prompt takes link numbers too, so "1" is typed only once the menu is on
    // screen.
    ASSERT_TRUE(browser.awaitText("1)  Play video")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("Choose an item number")) << browser.screen();
    browser.type("1\n");
    ASSERT_TRUE(browser.awaitText("menu: Play video")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("cancelled http://www.youtube.com/watch?v=dQw4w9WgXcQ")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("playing http://")) << browser.screen();
    // The match stops before the process id, which differs from run to run.
    ASSERT_TRUE(browser.awaitText(" in player.exe (pid ")) << browser.screen();
    EXPECT_NE(device.device.readFile(InstalledDevice::kPlaylist), "");

    // The helper's error box, shown from its worker thread, takes the next Enter.
    browser.type("http://www.youtube.com/watch?v=noargs\n");
    ASSERT_TRUE(browser.awaitText("Choose an item number")) << browser.screen();
    browser.type("1\n");
    ASSERT_TRUE(browser.awaitText("==== Ombrix ====")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("press Enter")) << browser.screen();
    browser.type("\n");
    ASSERT_TRUE(browser.awaitText("box: [Ombrix] ")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("iexplore> ")) << browser.screen();

    // A terminal takes Ctrl-D as end of input only on an empty line, hence the wait for the prompt
    // before it.
    browser.type("\x04");  // Ctrl-D
    EXPECT_EQ(browser.exitCode(), 0) << browser.screen();
}

TEST(TerminalBrowser, StartPageLinksAreFollowedByTheirNumber) {
    InstalledDevice device;
    ASSERT_EQ(device.installResult.exitCode, 0) << device.installResult.err;
    TerminalSession browser({IEXPLORE, "http://www.ombrix-demo.test/"});
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(browser.awaitText("page shown: Ombrix demo, ")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("iexplore> ")) << browser.screen();
    // A copy: the screen grows under the match.
    const std::string shown = browser.screen();
    const auto match = ombrix::test::SearchText(shown, "\n +([0-9]+)  Crunchyroll  <(http://[^>]+)>");
    ASSERT_FALSE(match.empty()) << shown;
    const std::string number = match[1], address = match[2];

    browser.type(number + "\n");
    ASSERT_TRUE(browser.awaitText("Choose an item number")) << browser.screen();
    // The person types the item's place in the menu, 2, where OMBRIX_MENU_ANSWERS would carry 9002
    // for the same item.
    browser.type("2\n");
    ASSERT_TRUE(browser.awaitText("menu: Save video")) << browser.screen();
    // Shows that the typed number led to the address listed beside it.
    ASSERT_TRUE(browser.awaitText("cancelled " + address)) << browser.screen();
    ASSERT_TRUE(browser.awaitText("saved \\My Documents\\")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("iexplore> ")) << browser.screen();

    browser.type("99\n");
    ASSERT_TRUE(browser.awaitText("no link 99 on this page")) << browser.screen();
    // Reload fetches the start page again, so neither the download nor the unknown number replaced
    // the current page.
    browser.type("reload\n");
    ASSERT_TRUE(browser.awaitText("loaded http://www.ombrix-demo.test/ (200, ")) << browser.screen();
    ASSERT_TRUE(browser.awaitText("iexplore> ")) << browser.screen();
    browser.type("\x04");
    EXPECT_EQ(browser.exitCode(), 0) << browser.screen();
}

}  // namespace
