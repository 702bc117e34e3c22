// Message boxes and popup menus through the UI back end: the JSON log,
// scripted answers, greyed items, and the fallbacks without a terminal.
#include <ce/windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "temp_device.h"

using ombrix::test::RunProgram;
using ombrix::test::TempDevice;

namespace {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        logPath_ = device_.root() + "/ui.log";
        setenv("OMBRIX_UI_LOG", logPath_.c_str(), 1);
        // Tests that want scripted answers set the list themselves; a leftover one would change
        // what the others get.
        unsetenv("OMBRIX_MENU_ANSWERS");
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"MenuOwner";
        RegisterClassW(&wc);
        // TrackPopupMenu refuses a null owner, and without TPM_RETURNCMD the choice is posted to
        // this window.
        owner_ = CreateWindowExW(0, L"MenuOwner", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(owner_);
        unsetenv("OMBRIX_UI_LOG");
        unsetenv("OMBRIX_MENU_ANSWERS");
    }
    std::vector<std::string> LogLines() const {
        std::ifstream in(logPath_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The menu the browser helper puts up, "Save video" greyed or not.
    int TrackThreeItems(bool saveEnabled, UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD) {
        // The flags decide what the answer means: with TPM_RETURNCMD it is the chosen id or 0,
        // without it TRUE for success. A fresh menu per call keeps the greyed state of one call
        // out of the next.
        HMENU menu = CreatePopupMenu();
        EXPECT_TRUE(AppendMenuW(menu, MF_STRING, 9001, L"Play video"));
        EXPECT_TRUE(AppendMenuW(menu, MF_STRING | (saveEnabled ? 0 : MF_GRAYED), 9002, L"Save video"));
        EXPECT_TRUE(AppendMenuW(menu, MF_STRING, 9003, L"Linked page"));
        int answer = TrackPopupMenu(menu, flags, 20, 60, 0, owner_, nullptr);
        EXPECT_TRUE(DestroyMenu(menu));
        return answer;
    }

    TempDevice device_;
    std::string logPath_;
    HWND owner_ = nullptr;
};

TEST_F(UiTest, BoxLinesAreExactJsonWithEscapes) {
    struct Case {
        const wchar_t* caption;
        const wchar_t* text;
        UINT flags;
        const char* line;
    };
    const Case cases[] = {
        {L"Ombrix.dll", L"Failed to find PIE", MB_SETFOREGROUND,
         R"({"kind":"box","caption":"Ombrix.dll","text":"Failed to find PIE","flags":65536})"},
        {L"Ombrix", L"Diagnostic mode\nturned ON.", MB_OK | MB_SETFOREGROUND,
         R"({"kind":"box","caption":"Ombrix","text":"Diagnostic mode\nturned ON.","flags":65536})"},
        {L"q\"b\\", L"tab\there\r\x01 \x7f", MB_ICONERROR | MB_TOPMOST,
         R"({"kind":"box","caption":"q\"b\\","text":"tab\there\r\u0001 \u007f","flags":262160})"},
        {L"Caf\u00e9", L"\u65e5\u672c \U0001F3AC", 0, "{\"kind\":\"box\",\"caption\":\"Caf\xc3\xa9\",\"text\":\"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac\",\"flags\":0}"},
        {nullptr, nullptr, 0, R"({"kind":"box","caption":"Error","text":"","flags":0})"},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageBoxW(nullptr, c.text, c.caption, c.flags), IDOK);
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), std::size(cases));
    // Line i belongs to case i, because the boxes are logged in the order they were shown.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line) << "case " << i;
}

TEST_F(UiTest, MenuAnswersAreTakenInOrderUntilUsedUp) {
    // The blank before the 0 is deliberate: entries may have spaces around the commas.
    setenv("OMBRIX_MENU_ANSWERS", "9003, 0,9001", 1);
    EXPECT_EQ(TrackThreeItems(true), 9003);
    EXPECT_EQ(TrackThreeItems(true), 0);
    EXPECT_EQ(TrackThreeItems(true), 9001);
    EXPECT_EQ(TrackThreeItems(true), 0);  // list used up: dismissed
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    // The first line is compared whole to fix the order of the fields; the others are checked just
    // for their answer.
    EXPECT_EQ(lines[0],
              R"({"kind":"menu","x":20,"y":60,"items":[{"id":9001,"text":"Play video","enabled":true},)"
              R"({"id":9002,"text":"Save video","enabled":true},{"id":9003,"text":"Linked page","enabled":true}],)"
              R"("answer":9003})");
    EXPECT_NE(lines[1].find(R"("answer":0})"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("answer":9001})"), std::string::npos);
    EXPECT_NE(lines[3].find(R"("answer":0})"), std::string::npos);
}

TEST_F(UiTest, GreyedOrUnknownItemIsNeverReturned) {
    // An entry that cannot be used is still spent. The greyed 9002, the unknown 4711 and the
    // unreadable word each cost one menu and give 0, which leaves the last 9002 for the fourth.
    setenv("OMBRIX_MENU_ANSWERS", "9002,4711,junk,9002", 1);
    EXPECT_EQ(TrackThreeItems(false), 0);
    EXPECT_EQ(TrackThreeItems(false), 0);
    EXPECT_EQ(TrackThreeItems(false), 0);
    EXPECT_EQ(TrackThreeItems(true), 9002);  // the same item is choosable once enabled
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(R"({"id":9002,"text":"Save video","enabled":false})"), std::string::npos);
    EXPECT_NE(lines[0].find(R"("answer":0})"), std::string::npos);
}

TEST_F(UiTest, LogWithoutAnswersDismissesAtOnce) {
    // With a log set but no answer list, the menu does not wait for a person; it is logged and
    // dismissed.
    EXPECT_EQ(TrackThreeItems(true), 0);
    ASSERT_EQ(LogLines().size(), 1u);
}

TEST_F(UiTest, ChoiceWithoutReturnCmdIsPostedAsCommand) {
    setenv("OMBRIX_MENU_ANSWERS", "9001", 1);
    // TRUE means success here, not an item id; the choice itself arrives as a message.
    EXPECT_EQ(TrackThreeItems(true, TPM_LEFTALIGN | TPM_TOPALIGN), TRUE);
    MSG msg;
    // The command is posted, not sent, so it waits in this thread's queue until it is fetched. The
    // low word of wParam carries the item id.
    ASSERT_TRUE(PeekMessageW(&msg, owner_, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(msg.wParam, 9001u);
}

TEST_F(UiTest, BadMenuOrOwnerIsRefusedWithoutTakingAnAnswer) {
    // A single answer is enough to prove the point: if the refused call took it, the good call
    // further down would get 0 instead of 9001.
    setenv("OMBRIX_MENU_ANSWERS", "9001", 1);
    HMENU menu = CreatePopupMenu();
    // The handle is kept after the menu is gone, to show that both calls below recognise it as
    // stale.
    ASSERT_TRUE(DestroyMenu(menu));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, L"x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));

    HMENU live = CreatePopupMenu();
    AppendMenuW(live, MF_STRING, 9001, L"Play video");
    SetLastError(0xdeadbeef);
    EXPECT_EQ(TrackPopupMenu(live, TPM_RETURNCMD, 20, 60, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(TrackPopupMenu(live, TPM_RETURNCMD, 20, 60, 0, owner_, nullptr), 9001);
    DestroyMenu(live);
    // One line for two calls: the refused one was not logged either.
    EXPECT_EQ(LogLines().size(), 1u);
}

// Without log, answers or a terminal (a child in its own process group):
// the box goes to standard error and the menu is dismissed.
TEST(UiFallbackTest, NoTerminalPrintsBoxAndDismissesMenu) {
    TempDevice device;
    unsetenv("OMBRIX_UI_LOG");
    unsetenv("OMBRIX_MENU_ANSWERS");
    auto box = RunProgram({WINDOW_PEER, "box", "Ombrix", "ERROR: CreateThread failed"}, {}, {}, 30);
    // The peer's exit status is the result of its box, so IDOK shows that it did not wait for
    // anyone.
    EXPECT_EQ(box.exitCode, IDOK);
    EXPECT_NE(box.err.find("[Ombrix] ERROR: CreateThread failed"), std::string::npos) << box.err;
    auto menu = RunProgram({WINDOW_PEER, "menu"}, {}, {}, 30);
    EXPECT_EQ(menu.exitCode, 0);
    // Standard output holds nothing but the answer; the menu's items go to standard error, as the
    // next check shows.
    EXPECT_EQ(menu.out, "answer 0\n");
    EXPECT_NE(menu.err.find("Save video"), std::string::npos);
}

// Several processes appending to one UI log never tear each other's lines.
TEST(UiSharedLogTest, ProcessesAppendWholeLines) {
    TempDevice device;
    std::string log = device.root() + "/shared.log";
    std::vector<std::thread> runners;
    // Makes 4 x 50 = 200 lines of over 3000 bytes each, long enough for interleaved writes to
    // show.
    constexpr int kProcesses = 4, kBoxes = 50;
    // p is captured by value because the loop moves on while the threads run. The rest is captured
    // by reference, which holds because all threads are joined before it goes out of scope.
    for (int p = 0; p < kProcesses; ++p)
        runners.emplace_back([&, p] {
            RunProgram({WINDOW_PEER, "boxes", std::to_string(kBoxes), "p" + std::to_string(p)},
                       {"OMBRIX_UI_LOG=" + log}, {}, 60);
        });
    // The log is complete once every peer has ended, so it is read after the joins.
    for (auto& runner : runners) runner.join();
    // Holds one line per process, since each process repeats the same box. A torn or merged line
    // matches none of them, and the final count catches lines that were lost.
    std::set<std::string> expected;
    for (int p = 0; p < kProcesses; ++p)
        expected.insert(R"({"kind":"box","caption":"Load","text":"p)" + std::to_string(p) + " " + std::string(3000, 'x') +
                        R"(","flags":0})");
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line); ++count)
        ASSERT_TRUE(expected.count(line)) << line.substr(0, 80) << "... (" << line.size() << " bytes)";
    EXPECT_EQ(count, kProcesses * kBoxes);
}

}  // namespace
