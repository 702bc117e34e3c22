// The desktop form of the UI back end under Xvfb: menus and boxes asked for
// on other threads go up as real GTK windows on the toolkit's thread, where
// the test looks at them as they are mapped and answers them.
#include <ce/windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gtk_ui.h"
#include "temp_device.h"

using ombrix::test::TempDevice;

namespace {

// What the test saw of one window when it was mapped.
struct Seen {
    // A box fills the title, text, icon and buttons; a menu fills the items and the position. The
    // rest keeps its defaults.
    std::string title;
    std::string text;
    GtkMessageType icon = GTK_MESSAGE_OTHER;
    std::vector<std::string> buttons;
    std::vector<std::pair<std::string, bool>> items;  // label, sensitive
    int x = 0, y = 0;                                 // relative to the anchor
};

class GtkUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Unlike gtk_init, the check variant returns false without a display instead of ending the
        // whole test program.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run on an X server, e.g. under tests/support/xvfb_run.sh";
        logPath_ = device_.root() + "/ui.log";
        setenv("OMBRIX_UI_LOG", logPath_.c_str(), 1);
        // An answer list inherited from the surrounding environment would otherwise steer the
        // menus.
        unsetenv("OMBRIX_MENU_ANSWERS");
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 320, 240);
        gtk_window_move(GTK_WINDOW(window_), 40, 30);
        anchor_ = gtk_drawing_area_new();
        gtk_container_add(GTK_CONTAINER(window_), anchor_);
        // The anchor has to be on screen before the back end gets it: OnMapped reads its window
        // origin, and a widget has no such window until it is realized.
        gtk_widget_show_all(window_);
        while (!gtk_widget_get_mapped(anchor_)) gtk_main_iteration();
        ce::user::InstallGtkUi(anchor_);
        // An emission hook sees map-event from every widget, so the test catches windows the back
        // end creates without being handed a pointer to them. The test's own window is neither a
        // message box nor a menu popup, so OnMapped passes over it.
        hook_ = g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, OnMapped, this, nullptr);
    }
    void TearDown() override {
        // The hook carries a pointer to this fixture, so it has to go before the fixture does.
        g_signal_remove_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), hook_);
        ce::user::RemoveGtkUi();
        gtk_widget_destroy(window_);
        unsetenv("OMBRIX_UI_LOG");
        unsetenv("OMBRIX_MENU_ANSWERS");
    }

    // Runs `work` on a thread of its own while this thread serves the toolkit.
    void OffToolkitThread(const std::function<void()>& work) {
        // A plain bool is enough, since the idle callback that sets it and the loop that reads it
        // both run on the toolkit's thread.
        bool done = false;
        std::thread worker([&] {
            work();
            // Setting the flag through an idle source also wakes gtk_main_iteration, which would
            // otherwise block with no event left to handle.
            g_idle_add(+[](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            }, &done);
        });
        while (!done) gtk_main_iteration();
        worker.join();
    }

    // The labels of the buttons inside `widget`, in order.
    static void CollectButtons(GtkWidget* widget, std::vector<std::string>& labels) {
        // A GTK button is itself a container, so it is tested first; otherwise the walk would
        // descend to its label and miss the button.
        if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) {
            labels.push_back(gtk_button_get_label(GTK_BUTTON(widget)));
        } else if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* at = children; at; at = at->next) CollectButtons(GTK_WIDGET(at->data), labels);
            // Frees just the list; the widgets still belong to their container.
            g_list_free(children);
        }
    }

    // Records every popup menu and message box as it is mapped; boxes are
    // then answered with `boxAnswer_`.
    static gboolean OnMapped(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        auto* self = static_cast<GtkUiTest*>(data);
        // The first value of a signal emission is the object that emitted it.
        GtkWidget* widget = GTK_WIDGET(g_value_get_object(&values[0]));
        if (GTK_IS_MESSAGE_DIALOG(widget)) {
            Seen seen;
            seen.title = gtk_window_get_title(GTK_WINDOW(widget));
            gchar* text = nullptr;
            // g_object_get hands out a copy of the text, which is freed below.
            g_object_get(widget, "text", &text, "message-type", &seen.icon, nullptr);
            seen.text = text ? text : "";
            g_free(text);
            CollectButtons(widget, seen.buttons);
            self->seen_.push_back(seen);
            // The idle callback takes a single pointer, so the answer travels on the dialog
            // itself.
            g_object_set_data(G_OBJECT(widget), "answer", GINT_TO_POINTER(self->boxAnswer_));
            // Answering from an idle callback lets the map-event emission finish before the
            // response closes the box.
            g_idle_add(+[](gpointer dialog) -> gboolean {
                gtk_dialog_response(GTK_DIALOG(dialog), GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "answer")));
                return G_SOURCE_REMOVE;
            }, widget);
        } else if (GTK_IS_WINDOW(widget) && GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(widget)))) {
            // GTK shows a popup menu inside a toplevel window of its own whose child is the menu,
            // which is how the branch above recognises it.
            Seen seen;
            GList* items = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(widget))));
            for (GList* at = items; at; at = at->next)
                if (GTK_IS_MENU_ITEM(at->data) && !GTK_IS_SEPARATOR_MENU_ITEM(at->data))
                    seen.items.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(at->data)),
                                            gtk_widget_is_sensitive(GTK_WIDGET(at->data)));
            g_list_free(items);
            int menuX, menuY, anchorX, anchorY;
            // Both origins are in root window coordinates, so their difference does not depend on
            // where the window manager put the test window. A menu tracked at 20,60 should give
            // exactly that.
            gdk_window_get_origin(gtk_widget_get_window(widget), &menuX, &menuY);
            gdk_window_get_origin(gtk_widget_get_window(self->anchor_), &anchorX, &anchorY);
            seen.x = menuX - anchorX;
            seen.y = menuY - anchorY;
            self->seen_.push_back(seen);
        }
        // TRUE keeps the hook installed; FALSE would remove it after the first window mapped.
        return TRUE;
    }

    std::vector<std::string> LogLines() const {
        std::ifstream in(logPath_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    TempDevice device_;
    std::string logPath_;
    GtkWidget* window_ = nullptr;
    GtkWidget* anchor_ = nullptr;
    gulong hook_ = 0;
    // Read when a box is mapped, so a test sets it before the box goes up.
    int boxAnswer_ = IDOK;
    std::vector<Seen> seen_;
};

// The browser helper's menu, "Save video" greyed or not, owned by a window of the calling thread.
UINT_PTR TrackThreeItems(bool saveEnabled) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"MenuOwner";
    // Each call registers the same class name again. The result is not checked, because the window
    // below just needs the class to exist.
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, L"MenuOwner", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 9001, L"Play video");
    AppendMenuW(menu, MF_STRING | (saveEnabled ? 0 : MF_GRAYED), 9002, L"Save video");
    AppendMenuW(menu, MF_STRING, 9003, L"Linked page");
    // With TPM_RETURNCMD the result is the id of the chosen item, or 0 when there was no choice.
    UINT_PTR answer = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, 20, 60, 0, owner, nullptr);
    DestroyMenu(menu);
    DestroyWindow(owner);
    return answer;
}

TEST_F(GtkUiTest, MenusGoUpAtThePointAndTakeScriptedAnswers) {
    // One entry per menu: 9002 is taken, the second 9002 meets a greyed item and yields 0, and the
    // final 0 dismisses.
    setenv("OMBRIX_MENU_ANSWERS", "9002,9002,0", 1);
    std::vector<UINT_PTR> answers;
    OffToolkitThread([&] {
        answers.push_back(TrackThreeItems(true));
        answers.push_back(TrackThreeItems(false));  // greyed: never chosen
        answers.push_back(TrackThreeItems(true));   // dismissed
    });
    EXPECT_EQ(answers, (std::vector<UINT_PTR>{9002, 0, 0}));
    // Scripted answers do not keep the menus off the screen: all three were mapped.
    ASSERT_EQ(seen_.size(), 3u);
    using Items = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(seen_[0].items, (Items{{"Play video", true}, {"Save video", true}, {"Linked page", true}}));
    EXPECT_EQ(seen_[1].items, (Items{{"Play video", true}, {"Save video", false}, {"Linked page", true}}));
    for (const Seen& menu : seen_) {
        EXPECT_EQ(menu.x, 20);
        EXPECT_EQ(menu.y, 60);
    }
    std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 3u);
    // The closing brace pins the whole number, so a longer one that starts with 9002 would not
    // match.
    EXPECT_NE(log[0].find("\"answer\":9002}"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("{\"id\":9002,\"text\":\"Save video\",\"enabled\":false}"), std::string::npos) << log[1];
    EXPECT_NE(log[1].find("\"answer\":0}"), std::string::npos) << log[1];
}

// The browser's thread waits for a worker without time-out while the worker
// shows boxes: they go up on the toolkit's thread and the wait ends.
TEST_F(GtkUiTest, BoxesFromAWorkerAwaitedWithoutTimeOut) {
    struct Case {
        UINT flags;
        int answer;
        GtkMessageType icon;
        std::vector<std::string> buttons;
    };
    const std::vector<Case> cases = {
        {MB_OK | MB_SETFOREGROUND, IDOK, GTK_MESSAGE_OTHER, {"OK"}},
        {MB_OKCANCEL | MB_ICONERROR, IDCANCEL, GTK_MESSAGE_ERROR, {"OK", "Cancel"}},
        {MB_YESNO | MB_ICONQUESTION, IDNO, GTK_MESSAGE_QUESTION, {"Yes", "No"}},
        {MB_ABORTRETRYIGNORE | MB_ICONWARNING, IDRETRY, GTK_MESSAGE_WARNING, {"Abort", "Retry", "Ignore"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The cases share one fixture, so earlier boxes are dropped to keep the count at one per
        // case.
        seen_.clear();
        boxAnswer_ = c.answer;
        int got = 0;
        // Lives on this stack frame, which is fine because the worker is waited for before the
        // case goes on.
        std::pair<UINT, int*> request(c.flags, &got);
        OffToolkitThread([&] {
            HANDLE worker = CreateThread(
                nullptr, 0,
                [](LPVOID data) -> DWORD {
                    auto* c = static_cast<std::pair<UINT, int*>*>(data);
                    *c->second = MessageBoxW(nullptr, L"Video not found.\nTry again.", L"Ombrix", c->first);
                    return 0;
                },
                &request, 0, nullptr);
            // A failed assertion here leaves just the lambda; the toolkit loop still ends and the
            // checks below still run.
            ASSERT_NE(worker, nullptr);
            EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
            CloseHandle(worker);
        });
        // The answer makes the full trip: sent as the dialog's response, returned by MessageBoxW
        // in the worker, and stored through the request.
        EXPECT_EQ(got, c.answer);
        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_EQ(seen_[0].title, "Ombrix");
        EXPECT_EQ(seen_[0].text, "Video not found.\nTry again.");
        EXPECT_EQ(seen_[0].icon, c.icon);
        EXPECT_EQ(seen_[0].buttons, c.buttons);
    }
    // The log is not cleared between cases as seen_ is, so it holds one line for each of the four.
    EXPECT_EQ(LogLines().size(), cases.size());
}

TEST_F(GtkUiTest, BoxOnTheToolkitThreadRunsInANestedLoop) {
    // Called straight from the thread that serves the toolkit. Unless the box runs a loop of its
    // own, the idle callback from OnMapped could not answer it and the call would hang.
    EXPECT_EQ(MessageBoxW(nullptr, L"Saved.", L"Download", MB_OK | MB_ICONINFORMATION), IDOK);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].title, "Download");
    EXPECT_EQ(seen_[0].icon, GTK_MESSAGE_INFO);
}

}  // namespace
