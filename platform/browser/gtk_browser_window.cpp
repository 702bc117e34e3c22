// The browser window on WebKitGTK: address bar, back/forward/reload, the
// page, the downloads and a status line. Every top-level navigation the
// engine is about to make waits for the browser's answer (its helpers see
// it first); every request goes through the loopback proxy onto the
// device's WinInet; menus and boxes of the helpers go up over the page.
#include "browser_window.h"
#include "download_bar.h"
#include "typed_address.h"
#include "wininet_proxy.h"

#include <gtk_ui.h>

#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The window title before a page has one, and for pages whose title is empty.
constexpr const char* kNoTitle = "iexplore";

// Runs `work` once on the toolkit's thread (from any thread).
void OnToolkit(std::function<void()> work) {
    // The source owns the heap copy and frees it through the destroy callback, whether or not the
    // work ever ran.
    auto* job = new std::function<void()>(std::move(work));
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removing the source after one call is what makes the work run only once.
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    // The context holds its own reference from the attach on.
    g_source_unref(source);
}

bool HasScheme(const std::string& address, const char* scheme) {
    size_t length = std::strlen(scheme);
    return address.size() >= length && g_ascii_strncasecmp(address.c_str(), scheme, length) == 0;
}

// Decide, Load and Finish may be called from any thread and only post work with OnToolkit. The
// signal handlers run on the toolkit's thread as well, so the queue, the pending decisions and the
// flags need no lock. Keep it so: a field touched directly in one of those three calls would be
// shared between threads.
class GtkBrowserWindow final : public BrowserWindow {
public:
    explicit GtkBrowserWindow(WindowHost* host) : host_(host) {}

    bool Open() {
        // The proxy starts first because the engine's settings need its address. If it fails, no
        // widget exists yet that would have to be undone.
        if (!proxy_.Start()) {
            std::fprintf(stderr, "iexplore: cannot open the loopback proxy for the page engine\n");
            return false;
        }
        // An ephemeral manager keeps cookies and cache in memory, so they end with the process.
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
        WebKitNetworkProxySettings* route = webkit_network_proxy_settings_new(proxy_.Address().c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, route);
        webkit_network_proxy_settings_free(route);
        context_ = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        // downloads_ is still empty here. It is filled further down, before Run turns the loop
        // that could deliver this signal.
        g_signal_connect(context_, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download,
                                                                      GtkBrowserWindow* self) {
            self->downloads_->Track(download);
        }), this);

        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
        g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
        g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitle), this);
        g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(OnHover), this);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), kNoTitle);
        PlaceOnScreen();
        // Without a window manager a window that is shown where it was made gets no configure event.
        g_signal_connect(window_, "configure-event", G_CALLBACK(OnPlaced), this);
        g_signal_connect(window_, "map-event", G_CALLBACK(OnPlaced), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, GtkBrowserWindow* self) {
            // Cleared before the host is told, because the signal handler, Finish and OnTitle test
            // window_ to avoid a destroyed widget. The loop keeps running until the host calls
            // Finish.
            self->window_ = nullptr;
            self->host_->WindowClosed();
        }), this);

        GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
        back_ = Button(bar, "go-previous", "Back", G_CALLBACK(webkit_web_view_go_back));
        forward_ = Button(bar, "go-next", "Forward", G_CALLBACK(webkit_web_view_go_forward));
        Button(bar, "view-refresh", "Reload", G_CALLBACK(webkit_web_view_reload));
        address_ = gtk_entry_new();
        gtk_box_pack_start(GTK_BOX(bar), address_, TRUE, TRUE, 0);
        g_signal_connect(address_, "activate", G_CALLBACK(+[](GtkEntry* entry, GtkBrowserWindow* self) {
            self->Open(gtk_entry_get_text(entry));
        }), this);

        status_ = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(status_), 0.0f);
        gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_END);
        downloads_ = std::make_unique<DownloadBar>(host_, [this](const std::string& line) { Status(line); });

        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view_), TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(column), downloads_->Widget(), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), status_, FALSE, FALSE, 2);
        gtk_container_add(GTK_CONTAINER(window_), column);
        // The download bar stays hidden, as it opted out of show_all until it has a row.
        gtk_widget_show_all(window_);
        UpdateButtons();

        // GLib delivers these from the main loop, not from the raw signal handler, so destroying a
        // widget is allowed. The sources stay installed: a further signal after the window is gone
        // does nothing instead of killing the process.
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
                auto* self = static_cast<GtkBrowserWindow*>(data);
                if (self->window_) gtk_widget_destroy(self->window_);
                return G_SOURCE_CONTINUE;
            }, this);
        // Finish undoes this with RemoveGtkUi.
        ce::user::InstallGtkUi(GTK_WIDGET(view_));
        return true;
    }

    void Decide(uint64_t id, bool go) override {
        OnToolkit([this, id, go] {
            auto found = pending_.find(id);
            // An id that was already answered, or that Finish has cleared, is ignored, so a late
            // answer does no harm.
            if (found == pending_.end()) return;
            // The entry is copied and removed before anything is done with it, so that each
            // decision is answered once even if the steps below lead to new navigations.
            Pending pending = found->second;
            pending_.erase(found);
            if (!go) {
                webkit_policy_decision_ignore(pending.decision);
                // The address bar may still show what was asked for, so it goes back to the page
                // that stays.
                ShowAddressOfPage();
                Status(pending.address + ": taken over by a helper");
                // A refused address brings no page to wait for, so the queue moves on from here.
                if (pending.fromQueue) NextQueued();
            } else if (pending.newWindow) {
                // One window: a link that asks for a new one opens here.
                webkit_policy_decision_ignore(pending.decision);
                // Set before the load, which passes through OnDecidePolicy again. The match there
                // lets it through once, so the helpers are not asked twice about the same link.
                approved_ = pending.address;
                webkit_web_view_load_uri(view_, pending.address.c_str());
            } else {
                webkit_policy_decision_use(pending.decision);
            }
            // Gives back the reference that OnDecidePolicy took.
            g_object_unref(pending.decision);
        });
    }

    void Load(const std::string& address) override {
        OnToolkit([this, address] {
            // Addresses load one after another. If one is still under way, this one waits until
            // NextQueued is called at its end.
            queue_.push_back(address);
            if (!queueBusy_) NextQueued();
        });
    }

    void Finish() override {
        OnToolkit([this] {
            // Destroying a window that is still open also runs its "destroy" handler, so the host
            // gets WindowClosed in this case too.
            if (window_) gtk_widget_destroy(window_);
            // Navigations that were never answered still hold a reference each. They are dropped
            // here, and answers that arrive later find no entry.
            for (auto& [id, pending] : pending_) {
                webkit_policy_decision_ignore(pending.decision);
                g_object_unref(pending.decision);
            }
            pending_.clear();
            ce::user::RemoveGtkUi();
            // Run sets loop_ before it starts the loop that runs this job, so it is not null here
            // even if Finish was called early.
            g_main_loop_quit(loop_);
        });
    }

    void Run() override {
        loop_ = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
        // Stopped only after the loop has ended, since the engine's requests go through the proxy
        // as long as pages and downloads run.
        proxy_.Stop();
    }

private:
    struct Pending {
        // One owned reference, released by Decide or Finish.
        WebKitPolicyDecision* decision;
        std::string address;
        bool newWindow;
        // True when the load came through Open(address). A refusal must then advance the queue.
        bool fromQueue;
    };

    GtkWidget* Button(GtkWidget* bar, const char* icon, const char* tip, GCallback action) {
        GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
        gtk_widget_set_tooltip_text(button, tip);
        // The swapped connection passes view_ as the first argument, which lets the WebKit
        // functions serve directly as handlers. view_ must therefore exist before the first button
        // is made.
        g_signal_connect_swapped(button, "clicked", action, view_);
        gtk_box_pack_start(GTK_BOX(bar), button, FALSE, FALSE, 0);
        return button;
    }

    // At the top left of the screen's work area, leaving room on its right
    // for the player's window, which opens beside the browser.
    void PlaceOnScreen() {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        // Used as it stands when the display reports no monitor at all.
        GdkRectangle area{0, 0, 1024, 768};
        if (monitor) gdk_monitor_get_workarea(monitor, &area);
        // At most three fifths of the width: a work area 1024 by 768 gives 614 by 600, one 1920 by
        // 1040 gives 800 by 600.
        gtk_window_set_default_size(GTK_WINDOW(window_), std::min(800, area.width * 3 / 5), std::min(600, area.height));
        gtk_window_move(GTK_WINDOW(window_), area.x, area.y);
    }

    // Tells the browser where the window is, frame included, whenever that changes.
    static gboolean OnPlaced(GtkWidget* widget, GdkEvent*, GtkBrowserWindow* self) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
        // Configure events also arrive when nothing has moved, so the frame is compared with the
        // last one told and the host hears only of changes.
        if (frame.x != self->placed_.x || frame.y != self->placed_.y || frame.width != self->placed_.width ||
            frame.height != self->placed_.height) {
            self->placed_ = frame;
            self->host_->WindowPlaced(frame.x, frame.y, frame.width, frame.height);
        }
        // Lets GTK's own handling of the event go on.
        return FALSE;
    }

    void Status(const std::string& line) { gtk_label_set_text(GTK_LABEL(status_), line.c_str()); }

    // The address bar names the page shown, not one that was asked for and
    // did not come (taken over, failed, became a download).
    void ShowAddressOfPage() { gtk_entry_set_text(GTK_ENTRY(address_), shown_.c_str()); }

    // Run once when the window opens and again after each finished load, when the history may have
    // changed.
    void UpdateButtons() {
        gtk_widget_set_sensitive(back_, webkit_web_view_can_go_back(view_));
        gtk_widget_set_sensitive(forward_, webkit_web_view_can_go_forward(view_));
    }

    // An address typed into the address bar: a bookmarklet runs in the page,
    // an address without a scheme is an http one.
    void Open(std::string address) {
        if (HasScheme(address, "javascript:")) {
            // Turns escapes such as %20 back into characters. A malformed escape gives null, and
            // then no script runs.
            gchar* script = g_uri_unescape_string(address.c_str() + std::strlen("javascript:"), nullptr);
            if (script)
                webkit_web_view_evaluate_javascript(view_, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
            g_free(script);
            // A script is not a navigation by itself: it makes no pending entry and leaves
            // loadingQueued_ alone.
            return;
        }
        std::string typed = TypedAddress(address);
        if (typed.empty()) return;
        // Set before the load so that the next navigation in OnDecidePolicy can pick it up and
        // record it as fromQueue.
        loadingQueued_ = true;
        webkit_web_view_load_uri(view_, typed.c_str());
    }

    // Opens the next address handed to Load, once the one before has ended.
    void NextQueued() {
        queueBusy_ = false;
        // Scripts have no load to wait for, so several in a row run in one pass. A web address
        // sets queueBusy_ and ends the loop until Decide or OnLoadChanged calls this again.
        while (!queue_.empty() && !queueBusy_) {
            std::string next = queue_.front();
            queue_.erase(queue_.begin());
            Open(next);
            queueBusy_ = !HasScheme(next, "javascript:");
        }
    }

    // TRUE tells the engine that the decision is answered here or will be later. FALSE leaves it
    // to the engine's default, which lets the load proceed. Responses are judged on the spot,
    // while navigations to web addresses wait for the host.
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   GtkBrowserWindow* self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // Only the page itself is checked. Images, scripts and frames inside it are left to
            // the engine.
            if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
                self->NetworkFailed(webkit_response_policy_decision_get_response(response))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
                !webkit_response_policy_decision_is_mime_type_supported(response)) {
                // A type the engine cannot show, such as an archive, becomes a download and
                // reaches the download bar through "download-started".
                webkit_policy_decision_download(decision);
                return TRUE;
            }
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::string address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // The engine's own documents are no navigations anybody sees.
        if (HasScheme(address, "about:") || HasScheme(address, "data:")) return FALSE;
        // Links such as "mailto:" or "file:" end here, and the helpers are not asked about them.
        if (!HasScheme(address, "http:") && !HasScheme(address, "https:")) {
            webkit_policy_decision_ignore(decision);
            self->Status(address + ": the browser opens only web addresses");
            return TRUE;
        }
        if (address == self->approved_) {
            // The approval holds for one load only. Opening the same address again goes to the
            // helpers as usual.
            self->approved_.clear();
            return FALSE;
        }
        uint64_t id = ++self->lastId_;
        bool fromQueue = self->loadingQueued_;
        // Cleared at once so that a link tapped later is not taken for a queued address.
        self->loadingQueued_ = false;
        // The extra reference keeps the decision alive after this handler returns. Together with
        // the TRUE below, it holds the navigation until Decide gets this id.
        self->pending_[id] = Pending{WEBKIT_POLICY_DECISION(g_object_ref(decision)), address,
                                     type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, fromQueue};
        self->host_->NavigationRequested(id, address);
        return TRUE;
    }

    // A page the device's network could not fetch is told, not shown.
    bool NetworkFailed(WebKitURIResponse* response) {
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        // The reason travels as the value of this header. An answer without it, whatever its
        // status, is an ordinary page.
        const char* why = headers ? soup_message_headers_get_one(headers, kFailureHeader) : nullptr;
        if (!why) return false;
        const std::string address = webkit_uri_response_get_uri(response);
        ShowAddressOfPage();
        Status(address + ": " + why);
        // The caller then ignores the decision, and OnLoadFailed passes over that interruption, so
        // the host hears of the failure once.
        host_->LoadFailed(address, why);
        return true;
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, GtkBrowserWindow* self) {
        const char* uri = webkit_web_view_get_uri(view);
        std::string address = uri ? uri : "";
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            // The flag covers one load: OnLoadFailed sets it, and WEBKIT_LOAD_FINISHED reads it.
            self->failed_ = false;
            self->Status("Opening " + address + " ...");
            break;
        case WEBKIT_LOAD_COMMITTED:
            // From the commit on the view holds the new page, so this is the first moment at which
            // the address bar may name it.
            self->shown_ = address;
            self->ShowAddressOfPage();
            break;
        case WEBKIT_LOAD_FINISHED: {
            self->UpdateButtons();
            // WebKit reports a load as finished even after it failed. Without this test the host
            // would get PageLoaded for a page that did not come, and "Done" would replace the
            // reason in the status line.
            if (!self->failed_) {
                WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
                WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
                int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
                self->Status("Done");
                self->host_->PageLoaded(address, status);
            }
            // Outside the test above, so a failed page also makes way for the next address.
            if (self->queueBusy_) self->NextQueued();
            break;
        }
        default: break;
        }
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, GtkBrowserWindow* self) {
        // Set before the errors are sorted, so that an interrupted or cancelled load is not told
        // as loaded either.
        self->failed_ = true;
        self->ShowAddressOfPage();
        // A navigation a helper took over, or one that became a download, is no failure.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            return FALSE;
        self->Status(std::string(uri) + ": " + error->message);
        self->host_->LoadFailed(uri, error->message);
        return FALSE;
    }

    static void OnTitle(WebKitWebView* view, GParamSpec*, GtkBrowserWindow* self) {
        const char* title = webkit_web_view_get_title(view);
        // The engine may give a null or empty title, and the title can change after the window is
        // gone.
        if (self->window_) gtk_window_set_title(GTK_WINDOW(self->window_), title && *title ? title : kNoTitle);
    }

    static void OnHover(WebKitWebView*, WebKitHitTestResult* hit, guint, GtkBrowserWindow* self) {
        // Leaving a link changes nothing, so its address stays until the next status line.
        if (webkit_hit_test_result_context_is_link(hit)) self->Status(webkit_hit_test_result_get_link_uri(hit));
    }

    WindowHost* host_;
    WinInetProxy proxy_;
    GMainLoop* loop_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    GtkWidget* address_ = nullptr;
    GtkWidget* back_ = nullptr;
    GtkWidget* forward_ = nullptr;
    GtkWidget* status_ = nullptr;
    // The frame last told to the host. OnPlaced compares against it.
    GdkRectangle placed_{0, 0, 0, 0};
    std::unique_ptr<DownloadBar> downloads_;
    // Navigations waiting for Decide, by id. Ids count up from 1 and are not used again.
    std::map<uint64_t, Pending> pending_;
    uint64_t lastId_ = 0;
    // The one address that may pass OnDecidePolicy unasked, empty when there is none.
    std::string approved_;
    std::string shown_;  // the address of the page shown
    std::vector<std::string> queue_;
    bool queueBusy_ = false;
    bool loadingQueued_ = false;
    bool failed_ = false;
};

}  // namespace

// C linkage and default visibility keep the plain name in the module's symbol table, where a
// lookup by kOpenWindowSymbol finds it.
extern "C" __attribute__((visibility("default"))) BrowserWindow* IexploreOpenWindow(WindowHost* host) {
    // Unlike gtk_init, this returns false without a display instead of ending the process, so the
    // caller gets nullptr.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "iexplore: cannot open the display\n");
        return nullptr;
    }
    auto* window = new GtkBrowserWindow(host);
    if (!window->Open()) {
        // Open fails only before it has made a widget or connected a signal, so nothing still
        // points to the object.
        delete window;
        return nullptr;
    }
    return window;
}
