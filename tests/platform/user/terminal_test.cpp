// Boxes and menus on a terminal: a peer runs on a pseudo-terminal of its
// own, where it is the foreground process, and the test types the answers.
#include <ce/windows.h>

#include <gtest/gtest.h>

#include <string>

#include "temp_device.h"
#include "terminal_session.h"

namespace {

using TerminalPeer = ombrix::test::TerminalSession;

TEST(TerminalTest, BoxWaitsForEnter) {
    ombrix::test::TempDevice device;
    TerminalPeer peer({WINDOW_PEER, "box", "Ombrix", "Popup menu enabled."});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.awaitText("Popup menu enabled.")) << peer.screen();
    ASSERT_TRUE(peer.awaitText("press Enter")) << peer.screen();
    peer.type("\n");
    EXPECT_EQ(peer.exitCode(), IDOK);
}

TEST(TerminalTest, MenuRefusesGreyedItemAndTakesChoice) {
    ombrix::test::TempDevice device;
    TerminalPeer peer({WINDOW_PEER, "menu"});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.awaitText("1)  Play video")) << peer.screen();
    ASSERT_TRUE(peer.awaitText("Save video   (unavailable)")) << peer.screen();
    ASSERT_TRUE(peer.awaitText("Choose")) << peer.screen();
    peer.type("2\n");
    ASSERT_TRUE(peer.awaitText("unavailable.")) << peer.screen();
    peer.type("7\n");
    ASSERT_TRUE(peer.awaitText("No such item.")) << peer.screen();
    peer.type("1\n");
    ASSERT_TRUE(peer.awaitText("answer 9001")) << peer.screen();
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST(TerminalTest, EnterDismissesMenu) {
    ombrix::test::TempDevice device;
    TerminalPeer peer({WINDOW_PEER, "menu"});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.awaitText("Choose")) << peer.screen();
    peer.type("\n");
    ASSERT_TRUE(peer.awaitText("answer 0")) << peer.screen();
    EXPECT_EQ(peer.exitCode(), 0);
}

// A status line that came and went after a box must not take the prompt
// with it: the person would be left without one.
TEST(TerminalTest, PromptComesBackAfterABoxAndAStatusLine) {
    ombrix::test::TempDevice device;
    TerminalPeer peer({WINDOW_PEER, "prompt"});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.awaitText("question? ")) << peer.screen();
    peer.type("yes\n");
    ASSERT_TRUE(peer.awaitText("said")) << peer.screen();
    ASSERT_TRUE(peer.awaitText("peer> ", 5)) << peer.screen();
    peer.type("bye\n");
    ASSERT_TRUE(peer.awaitText("read bye")) << peer.screen();
    EXPECT_EQ(peer.exitCode(), 0);
}

}  // namespace
