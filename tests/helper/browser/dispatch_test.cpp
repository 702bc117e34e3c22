// The popup menu and the load dispatch, observed the way the user and the
// log see them: the UI log, the diagnostic log, and recording stand-ins for
// the site resolvers (the product's resolvers are not linked here).
#include "browser/com_server.h"
#include "browser/load_dispatch.h"
#include "browser/popup_menu.h"
#include "diag/diag_log.h"
#include "sites/resolvers.h"

#include "temp_device.h"

#include <ce/windows.h>
#include <ce_testing/seams.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One resolver call as the stand-ins saw it.
struct ResolverCall {
    std::string resolver;
    int32_t kind;
    // A copy, so it stays readable after the caller's buffer is gone.
    std::wstring link;
    // Kept only to compare the address with the test's buffer; it may dangle once that test has
    // returned.
    WCHAR* result;
    MenuChoice choice;
    std::thread::id thread;
    HCURSOR current;       // currentCursor during the call
    std::string logSoFar;  // the diagnostic log when the resolver started
    HRESULT canUnload;     // DllCanUnloadNow during the call
};

// A call is shown by its resolver, kind and link in a failure, not by its bytes.
void PrintTo(const ResolverCall& call, std::ostream* out) {
    *out << call.resolver << " (kind " << call.kind << ") " << testing::PrintToString(call.link);
}

// Guards calls and events, which workers write while the test's thread reads them.
std::mutex recordMutex;
// Nothing here empties this list or the events, so tests that expect exact counts need to start
// with both still empty.
std::vector<ResolverCall> calls;
std::vector<std::string> events;  // "close" (player window) and "resolve", in order
// Set by the fixture's constructor before a load can start a worker; read without the lock.
std::string diagLogPath;

void RecordEvent(const std::string& event) {
    std::lock_guard lock(recordMutex);
    events.push_back(event);
}

// A file that is missing or cannot be opened gives an empty string, so a search in it simply finds
// nothing. Binary mode keeps the "\r\n" that the trace check looks for.
std::string ReadHostFile(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// Records a call; a "Save video" request gets an address after a pause, so
// that a caller that did not wait would see an empty buffer.
void Record(const char* resolver, SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice) {
    // Done before the lock below is taken: RecordEvent locks the same mutex, which is not
    // recursive.
    RecordEvent("resolve");
    // The snapshot is made before the pause, so log, cursor and unload answer are those at the
    // resolver's start.
    ResolverCall call{resolver, kind, link, result, choice, std::this_thread::get_id(), currentCursor.load(),
                      ReadHostFile(diagLogPath), DllCanUnloadNow()};
    if (choice == ChoiceSave) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        StoreStreamAddress(result, "http://stream.example/clip.flv");
    }
    // Pushed last: whoever sees the call in the list can rely on its "resolve" event being
    // recorded and, for a save, on the address being stored.
    std::lock_guard lock(recordMutex);
    calls.push_back(call);
}

// Hands out a copy, so tests can walk it without holding the lock.
std::vector<ResolverCall> Calls() {
    std::lock_guard lock(recordMutex);
    return calls;
}

}  // namespace

void ResolveYoutube(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record("youtube", KindYoutube, link, result, choice);
}
void ResolveGoogleVideo(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record("googlevideo", KindGoogleVideo, link, result, choice);
}
void ResolveStage6(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record("stage6", KindStage6, link, result, choice);
}
void ResolveCrunchyroll(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record("crunchyroll", KindCrunchyroll, link, result, choice);
}
void ResolveTvlinks(LPCWSTR link, WCHAR* result, MenuChoice choice, LoadPageLink) {
    Record("tvlinks", KindTvlinks, link, result, choice);
}
void ResolveTableSite(SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record("table", kind, link, result, choice);
}

namespace {

constexpr WCHAR videoLink[] = L"http://www.youtube.com/watch?v=abc";

LRESULT CALLBACK PlayerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE)
        RecordEvent("close");
    // The default handling of WM_CLOSE destroys the window, so the player is really gone
    // afterwards.
    return DefWindowProcW(window, message, wParam, lParam);
}

class DispatchTest : public ::testing::Test {
protected:
    ombrix::test::TempDevice device;
    std::string uiLogPath;

    // The device is a member and so exists before this body runs. Both log paths and the menu
    // answers must be set before the first menu or load of a test.
    DispatchTest() {
        device.makeDir("\\My Documents");
        diagLogPath = device.hostPath("\\My Documents\\diag.txt");
        uiLogPath = device.root() + "/ui.log";
        setenv("OMBRIX_UI_LOG", uiLogPath.c_str(), 1);
        setenv("OMBRIX_MENU_ANSWERS", "", 1);
    }

    // Takes item ids separated by commas, one for each menu shown: 9001 plays, 9002 saves, 9003
    // opens the linked page and 0 dismisses the menu.
    static void AnswerMenus(const char* answers) { setenv("OMBRIX_MENU_ANSWERS", answers, 1); }

    // A top-level window of the given class in this process, like the browser's or the player's.
    static HWND OpenWindow(LPCWSTR className, LPCWSTR title, WNDPROC procedure) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = className;
        RegisterClassW(&windowClass);
        // Without a parent the window is top-level, so a search by class name can find it. It
        // belongs to the calling thread, which must pump its messages.
        return CreateWindowExW(0, className, title, WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    }

    static HWND OpenBrowserWindow() { return OpenWindow(L"IExplore", L"Browser", DefWindowProcW); }

    // Writes a DWORD under the player's key. A failed ASSERT leaves only this helper, not the test
    // that called it.
    static void SetSetting(LPCWSTR name, DWORD value) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, &disposition),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    std::vector<std::string> UiLines(const char* kind) const {
        std::vector<std::string> lines;
        const std::string text = ReadHostFile(uiLogPath);
        // For "menu" the marker is "kind":"menu" with its quotes, so other text holding the bare
        // word does not match.
        const std::string marker = std::string("\"kind\":\"") + kind + "\"";
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            // A last line without a newline still counts. With the text "a\nb" the first round
            // ends at 1 and goes on at 2; the second finds no newline, ends at 3, and start
            // becomes 4, which stops the loop.
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            if (line.find(marker) != std::string::npos)
                lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }

    // Waits (pumping this thread's messages) until `count` resolver calls were recorded.
    static bool WaitForCalls(size_t count) {
        // Generous, since it is only used up when a call never comes; the steady clock ignores
        // changes of the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Calls().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            MSG message;
            // The test's windows belong to this thread, so a message sent to them by a worker is
            // handled only when this thread fetches messages. Sleeping alone could block both.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(DispatchTest, PopupSettingDecidesWhetherTheMenuShows) {
    OpenBrowserWindow();
    // Two answers for three questions: the last one, with the setting at 0, must not show a menu.
    AnswerMenus("9003,9003");
    EXPECT_FALSE(PopupSuppressed());
    EXPECT_EQ(AskMenuChoice(KindYoutube), ChoiceLinkedPage);  // no OBPopup value

    SetSetting(L"OBPopup", 1);
    EXPECT_EQ(AskMenuChoice(KindYoutube), ChoiceLinkedPage);

    SetSetting(L"OBPopup", 0);
    EXPECT_TRUE(PopupSuppressed());
    EXPECT_EQ(AskMenuChoice(KindYoutube), ChoicePlay);
    // Still two, so the third choice came without a menu.
    EXPECT_EQ(UiLines("menu").size(), 2u);
}

TEST_F(DispatchTest, MenuGreysSaveOnlyForRowsThatForbidIt) {
    OpenBrowserWindow();
    // The five named sites come first, so table row r sits at index 5 + r; the checks on the log
    // below count on this order.
    std::vector<SiteKind> kinds = {KindYoutube, KindGoogleVideo, KindStage6, KindCrunchyroll, KindTvlinks};
    for (int row = 0; row < 15; ++row)
        kinds.push_back(static_cast<SiteKind>(KindTableRow | row));
    // One "9002" for each of the 20 kinds, joined by commas, so every menu is asked to save.
    std::string answers;
    for (size_t i = 0; i < kinds.size(); ++i)
        answers += i ? ",9002" : "9002";
    AnswerMenus(answers.c_str());

    for (SiteKind kind : kinds) {
        // Rows 3, 12 and 14 of the site table forbid saving. A change of the table's order has to
        // be followed here and in the loop over the menus.
        const bool greyed = kind == (KindTableRow | 3) || kind == (KindTableRow | 12) || kind == (KindTableRow | 14);
        SCOPED_TRACE(testing::Message() << "kind " << std::hex << kind);
        // A greyed item is never chosen, whatever the answer.
        EXPECT_EQ(AskMenuChoice(kind), greyed ? ChoiceNone : ChoiceSave);
    }

    const std::vector<std::string> menus = UiLines("menu");
    // An ASSERT, because the lines are indexed below.
    ASSERT_EQ(menus.size(), kinds.size());
    EXPECT_NE(menus[0].find(R"("x":20,"y":60,"items":[{"id":9001,"text":"Play video","enabled":true},)"
                            R"({"id":9002,"text":"Save video","enabled":true},)"
                            R"({"id":9003,"text":"Linked page","enabled":true}])"),
              std::string::npos)
        << menus[0];
    for (size_t i = 0; i < kinds.size(); ++i) {
        // The same three rows as list positions: 8, 17 and 19.
        const bool greyed = i == 5 + 3 || i == 5 + 12 || i == 5 + 14;
        EXPECT_NE(menus[i].find(std::string(R"({"id":9002,"text":"Save video","enabled":)") +
                                (greyed ? "false" : "true")),
                  std::string::npos)
            << menus[i];
    }
    // One window for all menus of the process.
    EXPECT_EQ(CeSeamCallCount("CreateWindowExW"), 2);  // the browser's and the popup's
    ASSERT_NE(popupWindow.load(), nullptr);
    // The popup is a child of the browser's window, not a second top-level one.
    EXPECT_EQ(GetParent(popupWindow.load()), FindWindowW(L"IExplore", nullptr));
}

TEST_F(DispatchTest, PopupWindowCoversTheBrowserAndHidesAfterTheMenu) {
    HWND browser = OpenBrowserWindow();
    // An origin away from 0,0 makes a mix-up of position and size show.
    MoveWindow(browser, 10, 20, 240, 320, FALSE);
    AnswerMenus("9001");
    ASSERT_EQ(AskMenuChoice(KindYoutube), ChoicePlay);
    HWND window = popupWindow.load();
    ASSERT_NE(window, nullptr);
    // The browser's rectangle as the system gives it: left and top as the
    // place in the browser, right and bottom as the size.
    RECT browserFrame{}, popupFrame{};
    GetWindowRect(browser, &browserFrame);
    GetWindowRect(window, &popupFrame);
    // A browser reported as left 10, top 20, right 250, bottom 340 expects the popup 10 right of
    // and 20 below the browser's corner, 250 wide and 340 high. Right and bottom serve as the
    // size, so the popup is larger than the browser by its offset.
    EXPECT_EQ(std::vector<LONG>({popupFrame.left - browserFrame.left, popupFrame.top - browserFrame.top,
                                 popupFrame.right - popupFrame.left, popupFrame.bottom - popupFrame.top}),
              std::vector<LONG>({browserFrame.left, browserFrame.top, browserFrame.right, browserFrame.bottom}));
    // Hidden but not destroyed: the handle is kept for the next menu.
    EXPECT_FALSE(IsWindowVisible(window));

    // Its procedure answers the cursor and command messages itself.
    EXPECT_EQ(SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0), 1);
    EXPECT_EQ(SendMessageW(window, WM_COMMAND, CmdPlayVideo, 0), 1);
}

TEST_F(DispatchTest, DismissedMenuCancelsWithoutALoad) {
    OpenBrowserWindow();
    AnswerMenus("0");
    WCHAR result[ResultCapacity] = {};
    // TRUE tells the caller that the click was dealt with and the browser must not navigate, even
    // though nothing was loaded.
    EXPECT_TRUE(StartLoad(KindYoutube, videoLink, result));
    // The empty call list alone would prove little, as a worker might not have got that far yet;
    // the count shows that none was started.
    EXPECT_EQ(CeSeamCallCount("CreateThread"), 0);
    EXPECT_THAT(Calls(), testing::IsEmpty());
}

TEST_F(DispatchTest, LinkedPageLetsTheBrowserNavigate) {
    OpenBrowserWindow();
    AnswerMenus("9003");
    WCHAR result[ResultCapacity] = {};
    // FALSE is the one answer that leaves the link to the browser.
    EXPECT_FALSE(StartLoad(KindYoutube, videoLink, result));
    EXPECT_EQ(CeSeamCallCount("CreateThread"), 0);
    EXPECT_THAT(Calls(), testing::IsEmpty());
}

TEST_F(DispatchTest, SaveWaitsForTheWorkerAndRestoresTheCursor) {
    OpenBrowserWindow();
    AnswerMenus("9002");
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    // The popup window's procedure keeps putting currentCursor up, so the
    // cursor the worker finds is that one.
    currentCursor = arrow;
    SetCursor(arrow);
    WCHAR result[ResultCapacity] = {};

    // Returns only when the worker is done, so the buffer can be read right away without
    // WaitForCalls.
    EXPECT_TRUE(StartLoad(static_cast<SiteKind>(KindTableRow | 2), L"http://www.veoh.com/videos/v1", result));
    EXPECT_STREQ(result, L"http://stream.example/clip.flv");

    const std::vector<ResolverCall> made = Calls();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].resolver, "table");
    EXPECT_EQ(made[0].kind, KindTableRow | 2);
    EXPECT_EQ(made[0].link, L"http://www.veoh.com/videos/v1");
    // The worker writes straight into the caller's buffer, which must therefore stay alive until
    // StartLoad returns.
    EXPECT_EQ(made[0].result, result);
    EXPECT_EQ(made[0].choice, ChoiceSave);
    EXPECT_NE(made[0].thread, std::this_thread::get_id());
    // The wait cursor is up while the resolver runs; afterwards the shared value and the cursor on
    // screen are both the arrow again.
    EXPECT_EQ(made[0].current, wait);
    EXPECT_EQ(currentCursor.load(), arrow);
    EXPECT_EQ(savedCursor.load(), arrow);
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(DispatchTest, PlayStopsThePlayerThenTracesThenResolvesOnAWorker) {
    OpenBrowserWindow();
    // Its procedure records the "close" event that the order check below needs.
    OpenWindow(L"TCPMP_Win", L"TCPMP", PlayerWindowProc);
    AnswerMenus("9001");
    WCHAR result[ResultCapacity] = {};
    EXPECT_TRUE(StartLoad(KindYoutube, videoLink, result));
    // A play does not wait for its worker, so the call may not be recorded yet when StartLoad
    // returns.
    ASSERT_TRUE(WaitForCalls(1));

    const ResolverCall call = Calls()[0];
    EXPECT_EQ(call.resolver, "youtube");
    EXPECT_EQ(call.choice, ChoicePlay);
    // A play passes no buffer: the worker can outlive the call, and with it the caller's array.
    EXPECT_EQ(call.result, nullptr);
    EXPECT_NE(call.thread, std::this_thread::get_id());
    // This text was read when the resolver started, so finding the trace in it proves that it was
    // written before.
    EXPECT_NE(call.logSoFar.find(" - loadvideo: triggered, url = <http://www.youtube.com/watch?v=abc>\r\n"),
              std::string::npos)
        << call.logSoFar;
    // The events are read directly and not through a copy, so the lock is needed here.
    std::lock_guard lock(recordMutex);
    EXPECT_EQ(events, (std::vector<std::string>{"close", "resolve"}));
    EXPECT_STREQ(result, L"");
}

TEST_F(DispatchTest, ARunningWorkerKeepsTheModuleLoaded) {
    OpenBrowserWindow();
    AnswerMenus("9002");
    WCHAR result[ResultCapacity] = {};
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_TRUE(StartLoad(KindYoutube, videoLink, result));
    // No waiting is needed, since a save returns after its worker.
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].canUnload, S_FALSE);
    // "Save video" returns once the worker has ended, and with it its lock.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(DispatchTest, PopupOffStartsThePlayAtOnce) {
    // No browser window is opened in this test: with the menu off none is looked for, and the
    // empty "box" list below confirms that no error was shown.
    SetSetting(L"OBPopup", 0);
    WCHAR result[ResultCapacity] = {};
    EXPECT_TRUE(StartLoad(KindStage6, L"http://stage6.divx.com/video/1", result));
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(Calls()[0].resolver, "stage6");
    EXPECT_EQ(Calls()[0].choice, ChoicePlay);
    EXPECT_EQ(UiLines("menu"), std::vector<std::string>{});
    EXPECT_EQ(UiLines("box"), std::vector<std::string>{});
}

TEST_F(DispatchTest, NoBrowserWindowDoesNothingAfterABox) {
    // An answer is ready, yet it must stay unused because no menu can be shown.
    AnswerMenus("9003");
    // Nobody chose: neither a play nor a save may follow.
    EXPECT_EQ(AskMenuChoice(KindYoutube), ChoiceNone);
    WCHAR result[ResultCapacity] = {};
    EXPECT_TRUE(StartLoad(KindYoutube, videoLink, result));
    EXPECT_TRUE(Calls().empty());
    const std::vector<std::string> boxes = UiLines("box");
    // One box from the direct question and one from StartLoad.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(R"("caption":"Ombrix.dll","text":"Failed to find PIE","flags":65536)"), std::string::npos)
        << boxes[0];
    EXPECT_EQ(UiLines("menu"), std::vector<std::string>{});
    EXPECT_EQ(popupWindow.load(), nullptr);
}

TEST_F(DispatchTest, WindowCreationFailurePlaysForTheRestOfTheProcess) {
    OpenBrowserWindow();
    AnswerMenus("9003,9003");
    // Set after the browser's window exists, so the failure hits the popup's creation.
    CeSeamFail("CreateWindowExW", ERROR_NOT_ENOUGH_MEMORY, 0, 1);
    EXPECT_EQ(AskMenuChoice(KindYoutube), ChoicePlay);
    // The second question plays too, without another attempt or box. Had a menu been shown, the
    // prepared 9003 would have given the linked page instead.
    EXPECT_EQ(AskMenuChoice(KindYoutube), ChoicePlay);

    const std::vector<std::string> boxes = UiLines("box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(R"("caption":"Ombrix.dll","text":"ERROR: Createwindow failed ()"), std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find(R"("flags":65536)"), std::string::npos) << boxes[0];
    EXPECT_EQ(UiLines("menu"), std::vector<std::string>{});
    EXPECT_EQ(CeSeamCallCount("CreateWindowExW"), 2);  // the browser's, then the failed one only
}

TEST_F(DispatchTest, ThreadCreationFailureShowsABoxAndCancels) {
    OpenBrowserWindow();
    AnswerMenus("9001");
    CeSeamFail("CreateThread", ERROR_NOT_ENOUGH_MEMORY, 0, -1);
    WCHAR result[ResultCapacity] = {};
    // TRUE although nothing plays: the browser still must not follow the link.
    EXPECT_TRUE(StartLoad(KindYoutube, videoLink, result));
    const std::vector<std::string> boxes = UiLines("box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(R"("caption":"Ombrix","text":"ERROR: CreateThread failed","flags":65536)"),
              std::string::npos)
        << boxes[0];
    EXPECT_THAT(Calls(), testing::IsEmpty());
    // The lock meant for the worker must be given back when no worker starts, or the DLL could not
    // be unloaded any more.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(DispatchTest, LoadVideoPicksTheResolverByKind) {
    const struct {
        // A plain integer, because a table kind is KindTableRow combined with a row number.
        int32_t kind;
        const char* resolver;
    } cases[] = {
        {KindYoutube, "youtube"},      {KindGoogleVideo, "googlevideo"}, {KindStage6, "stage6"},
        {KindCrunchyroll, "crunchyroll"}, {KindTvlinks, "tvlinks"},      {KindTableRow, "table"},
        {KindTableRow | 14, "table"},
    };
    // LoadVideo runs the resolver on this thread, so the calls are complete after the loop and
    // stand in the order of the cases.
    for (const auto& c : cases)
        LoadVideo(static_cast<SiteKind>(c.kind), videoLink, nullptr, ChoicePlay);
    const std::vector<ResolverCall> made = Calls();
    ASSERT_EQ(made.size(), std::size(cases));
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].resolver, cases[i].resolver);
        EXPECT_EQ(made[i].kind, cases[i].kind);
        EXPECT_EQ(made[i].link, videoLink);
    }
}

TEST_F(DispatchTest, LoggingSettingIsReadBeforeTheTrace) {
    SetSetting(L"OBlogging", 0);
    // Deliberately the opposite of the stored setting: a trace made before the setting is read
    // would put the first link into the log.
    loggingEnabled = 1;
    LoadVideo(KindYoutube, L"http://www.youtube.com/watch?v=first", nullptr, ChoicePlay);
    // The other direction: the flag should be off from the first load, so the second link appears
    // only if the setting is read again.
    SetSetting(L"OBlogging", 1);
    LoadVideo(KindYoutube, L"http://www.youtube.com/watch?v=second", nullptr, ChoicePlay);
    const std::string log = ReadHostFile(diagLogPath);
    EXPECT_EQ(log.find("watch?v=first"), std::string::npos) << log;
    EXPECT_NE(log.find("loadvideo: triggered, url = <http://www.youtube.com/watch?v=second>"), std::string::npos)
        << log;
}

TEST_F(DispatchTest, OverlongSaveAddressIsRefusedNotCut) {
    WCHAR result[ResultCapacity];
    const std::string longest = "http://h/" + std::string(ResultCapacity - 1 - 9, 'a');
    EXPECT_TRUE(StoreStreamAddress(result, longest.c_str()));
    EXPECT_EQ(std::wstring(result), std::wstring(longest.begin(), longest.end()));

    const std::string tooLong = longest + "a";
    EXPECT_FALSE(StoreStreamAddress(result, tooLong.c_str()));
    // The buffer still held the address stored before; a refusal empties it, so no old or
    // shortened address is taken for the new one.
    EXPECT_STREQ(result, L"");
    EXPECT_NE(ReadHostFile(diagLogPath).find("ERROR - stream address of 2048 bytes too long to save"),
              std::string::npos);
}

}  // namespace
