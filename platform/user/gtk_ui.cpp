// Boxes and popup menus on GTK 3. Every call is carried to the toolkit's
// thread (the one that installed the back end) and its caller waits there
// for the answer; a call made on the toolkit's thread itself runs in a
// nested main loop, so the windows of the process keep being served.
#include "gtk_ui.h"

#include "desktop_ui.h"

#include <ce/winuser.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/text.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace ce::user {
namespace {

struct BoxButton {
    const char* label;
    int id;
};

// The buttons of each MB_ type, in the device's order.
std::vector<BoxButton> ButtonsOf(UINT flags) {
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}};
    case MB_YESNOCANCEL: return {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}};
    case MB_YESNO: return {{"Yes", IDYES}, {"No", IDNO}};
    case MB_RETRYCANCEL: return {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}};
    default: return {{"OK", IDOK}};
    }
}

GtkMessageType IconOf(UINT flags) {
    switch (flags & 0xF0) {
    case MB_ICONHAND: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case MB_ICONEXCLAMATION: return GTK_MESSAGE_WARNING;
    case MB_ICONASTERISK: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
    }
}

// What a box answers when it is closed without a button: Cancel where it
// has one, OK for a plain OK box; other boxes cannot be closed that way.
int CloseAnswer(const std::vector<BoxButton>& buttons) {
    for (const auto& button : buttons)
        if (button.id == IDCANCEL) return IDCANCEL;
    return buttons.size() == 1 ? IDOK : 0;
}

// One menu on screen: the chosen id and the nested loop that waits for it.
struct MenuRun {
    GtkWidget* menu = nullptr;
    GMainLoop* loop = nullptr;
    UINT_PTR chosen = 0;
    const UINT_PTR* scripted = nullptr;
    bool answeredScript = false;
    guint answerSource = 0;  // the idle that answers for the script, while it waits
};

// Takes the scripted answer once the menu is on screen, as a tap would.
void AnswerScript(MenuRun* run) {
    if (run->answeredScript) return;
    run->answeredScript = true;
    GtkMenuShell* shell = GTK_MENU_SHELL(run->menu);
    if (*run->scripted) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(run->menu));
        for (GList* at = children; at; at = at->next) {
            auto id = reinterpret_cast<UINT_PTR>(g_object_get_data(G_OBJECT(at->data), "ce-item-id"));
            if (id == *run->scripted && gtk_widget_is_sensitive(GTK_WIDGET(at->data))) {
                GtkWidget* item = GTK_WIDGET(at->data);
                g_list_free(children);
                gtk_menu_shell_activate_item(shell, item, TRUE);
                return;
            }
        }
        g_list_free(children);
    }
    gtk_menu_shell_deactivate(shell);
}

class GtkUi final : public DesktopUi {
public:
    void Install(GtkWidget* anchor) {
        std::lock_guard<std::mutex> hold(lock_);
        context_ = g_main_context_default();
        toolkit_ = g_thread_self();
        anchor_ = anchor;
        if (anchor_) g_object_add_weak_pointer(G_OBJECT(anchor_), reinterpret_cast<gpointer*>(&anchor_));
        closed_ = false;
    }

    void Remove() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (inFlight_ == 0) break;
            }
            g_main_context_iteration(context_, TRUE);
        }
        if (anchor_) g_object_remove_weak_pointer(G_OBJECT(anchor_), reinterpret_cast<gpointer*>(&anchor_));
        anchor_ = nullptr;
    }

    int ShowBox(std::wstring_view caption, std::wstring_view text, UINT flags) override {
        std::string title = ToUtf8(caption), body = ToUtf8(text);
        int answer = IDOK;
        if (!OnToolkitThread([&] { answer = RunBox(title, body, flags); }))
            std::fprintf(stderr, "[%s] %s\n", title.c_str(), body.c_str());
        return answer;
    }

    UINT_PTR TrackMenu(int x, int y, const std::vector<MenuItemView>& items, const UINT_PTR* scripted) override {
        UINT_PTR answer = 0;
        OnToolkitThread([&] { answer = RunMenu(x, y, items, scripted); });
        return answer;
    }

private:
    // Runs `work` on the toolkit's thread and waits for it; false when the
    // back end is being removed and nothing was run.
    bool OnToolkitThread(const std::function<void()>& work) {
        if (g_thread_self() == toolkit_) {
            work();
            return true;
        }
        struct Call {
            const std::function<void()>* work;
            GtkUi* self;
            bool done = false;
        } call{&work, this};
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closed_) return false;
            ++inFlight_;
        }
        // An idle source of its own: g_main_context_invoke would run the work
        // right here when the toolkit's thread happens to be between iterations.
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* call = static_cast<Call*>(data);
                (*call->work)();
                std::lock_guard<std::mutex> hold(call->self->lock_);
                call->done = true;
                --call->self->inFlight_;
                call->self->answered_.notify_all();
                return G_SOURCE_REMOVE;
            },
            &call, nullptr);
        g_source_attach(source, context_);
        g_source_unref(source);
        std::unique_lock<std::mutex> hold(lock_);
        answered_.wait(hold, [&] { return call.done; });
        return true;
    }

    GtkWindow* ParentWindow() const {
        if (!anchor_) return nullptr;
        GtkWidget* top = gtk_widget_get_toplevel(anchor_);
        return GTK_IS_WINDOW(top) && gtk_widget_get_visible(top) ? GTK_WINDOW(top) : nullptr;
    }

    int RunBox(const std::string& caption, const std::string& text, UINT flags) {
        std::vector<BoxButton> buttons = ButtonsOf(flags);
        GtkWindow* parent = ParentWindow();
        GtkWidget* dialog =
            gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GtkDialogFlags(0), IconOf(flags), GTK_BUTTONS_NONE,
                                   "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
        for (const auto& button : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), button.label, button.id);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.front().id);
        if (flags & MB_TOPMOST) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_window_present(GTK_WINDOW(dialog));
        int answer = 0;
        while (answer == 0) {
            int response = gtk_dialog_run(GTK_DIALOG(dialog));
            answer = response > 0 ? response : CloseAnswer(buttons);
        }
        gtk_widget_destroy(dialog);
        return answer;
    }

    UINT_PTR RunMenu(int x, int y, const std::vector<MenuItemView>& items, const UINT_PTR* scripted) {
        MenuRun run;
        run.scripted = scripted;
        run.menu = gtk_menu_new();
        g_object_ref_sink(run.menu);
        for (const auto& item : items) {
            GtkWidget* widget;
            if (item.separator) {
                widget = gtk_separator_menu_item_new();
            } else {
                widget = gtk_menu_item_new_with_label(ToUtf8(item.text).c_str());
                gtk_widget_set_sensitive(widget, item.enabled);
                g_object_set_data(G_OBJECT(widget), "ce-item-id", reinterpret_cast<gpointer>(item.id));
                g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* widget, MenuRun* run) {
                    run->chosen = reinterpret_cast<UINT_PTR>(g_object_get_data(G_OBJECT(widget), "ce-item-id"));
                }), &run);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(run.menu), widget);
        }
        gtk_widget_show_all(run.menu);
        run.loop = g_main_loop_new(context_, FALSE);
        // An item's activation follows the menu's deactivation in the same
        // call, so the loop ends on an idle after it.
        g_signal_connect(run.menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, MenuRun* run) {
            g_idle_add(+[](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            }, run->loop);
        }), &run);
        GtkWidget* top = gtk_widget_get_toplevel(run.menu);
        if (scripted) {
            // Drawn, not only mapped: a menu answered as soon as it maps has
            // never been seen, and leaves nothing for the page to paint over.
            g_signal_connect_after(top, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, MenuRun* run) -> gboolean {
                if (!run->answeredScript && !run->answerSource)
                    run->answerSource = g_idle_add(+[](gpointer data) -> gboolean {
                        auto* run = static_cast<MenuRun*>(data);
                        run->answerSource = 0;
                        AnswerScript(run);
                        return G_SOURCE_REMOVE;
                    }, run);
                return FALSE;
            }), &run);
        }
        GdkWindow* over = anchor_ && gtk_widget_get_realized(anchor_) ? gtk_widget_get_window(anchor_) : nullptr;
        if (over) {
            GtkAllocation at;
            gtk_widget_get_allocation(anchor_, &at);
            GdkRectangle point{x + (gtk_widget_get_has_window(anchor_) ? 0 : at.x),
                               y + (gtk_widget_get_has_window(anchor_) ? 0 : at.y), 1, 1};
            // The tap that opens the menu happened in another thread's world: stand one in.
            GdkEvent* tap = gdk_event_new(GDK_BUTTON_PRESS);
            tap->button.window = GDK_WINDOW(g_object_ref(over));
            tap->button.time = GDK_CURRENT_TIME;
            gdk_event_set_device(tap, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(over))));
            gtk_menu_popup_at_rect(GTK_MENU(run.menu), over, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, tap);
            gdk_event_free(tap);
        } else {
            gtk_menu_popup_at_pointer(GTK_MENU(run.menu), nullptr);
        }
        // A menu that could not take the pointer never went up: nothing to wait for.
        if (gtk_widget_get_visible(run.menu))
            g_main_loop_run(run.loop);
        else
            std::fprintf(stderr, "ombrix ui: the menu could not be put up; dismissed\n");
        if (run.answerSource) g_source_remove(run.answerSource);
        g_signal_handlers_disconnect_by_data(top, &run);
        g_main_loop_unref(run.loop);
        gtk_widget_destroy(run.menu);
        g_object_unref(run.menu);
        return run.chosen;
    }

    std::mutex lock_;
    std::condition_variable answered_;
    int inFlight_ = 0;
    bool closed_ = true;
    GMainContext* context_ = nullptr;
    GThread* toolkit_ = nullptr;
    GtkWidget* anchor_ = nullptr;
};

// One per process, never freed: a thread may still hold it after removal.
GtkUi& TheGtkUi() { return ce::ProcessWide<GtkUi>(); }

}  // namespace

void InstallGtkUi(GtkWidget* anchor) {
    TheGtkUi().Install(anchor);
    SetDesktopUi(&TheGtkUi());
}

void RemoveGtkUi() {
    SetDesktopUi(nullptr);
    TheGtkUi().Remove();
}

}  // namespace ce::user
