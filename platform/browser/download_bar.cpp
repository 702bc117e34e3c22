// Downloads of the browser window: destination, progress and the end of
// each, told to the window's host as the terminal form tells its outcomes.
#include "download_bar.h"

#include "browser_fetch.h"
#include "browser_window.h"
#include "progress_text.h"

#include <ce_internal/device.h>
#include <ce_internal/text.h>

#include <ui_backend.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

struct DownloadBar::Row {
    DownloadBar* bar;
    WebKitDownload* download;
    GtkWidget* row;
    GtkWidget* label;     // what the download has come to, in words
    GtkWidget* progress;
    std::string address;
    std::string hostPath;
    std::string partPath;  // where the engine writes until the download is complete
    std::string devicePath;
    gint64 started = 0;
    bool failed = false;
    std::string logged;  // what the bar said last time it was recorded
};

DownloadBar::DownloadBar(WindowHost* host, std::function<void(const std::string&)> status)
    : host_(host), status_(std::move(status)), box_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2)) {
    gtk_widget_set_no_show_all(box_, TRUE);
}

void DownloadBar::Track(WebKitDownload* download) {
    auto* row = new Row{this, WEBKIT_DOWNLOAD(g_object_ref(download)), nullptr, nullptr, nullptr,
                        webkit_uri_request_get_uri(webkit_download_get_request(download)), {}, {}, {}, 0, false, {}};
    row->started = g_get_monotonic_time();
    row->row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    // The words go on a label of their own: a progress bar draws its text
    // dimmed, unreadable over the bar.
    row->label = gtk_label_new(("Starting " + row->address).c_str());
    gtk_label_set_xalign(GTK_LABEL(row->label), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(row->label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_hexpand(row->label, TRUE);
    row->progress = gtk_progress_bar_new();
    gtk_widget_set_valign(row->progress, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(row->progress, 120, -1);
    // Alt+C cancels from the keyboard too.
    GtkWidget* cancel = gtk_button_new_with_mnemonic("_Cancel");
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(webkit_download_cancel), row->download);
    gtk_box_pack_start(GTK_BOX(row->row), row->label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row->row), row->progress, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row->row), cancel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box_), row->row, FALSE, FALSE, 0);
    gtk_widget_show_all(row->row);
    gtk_widget_show(box_);
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), row);
    g_signal_connect(download, "received-data", G_CALLBACK(OnReceived), row);
    g_signal_connect(download, "failed", G_CALLBACK(OnFailed), row);
    g_signal_connect(download, "finished", G_CALLBACK(OnFinished), row);
}

// Downloads go into \My Documents under the name the address gives. The
// engine empties its destination as it starts, so it writes to a name of
// its own, and the download takes the place of a file saved earlier under
// that name only once it is complete.
gboolean DownloadBar::OnDecideDestination(WebKitDownload* download, gchar*, Row* row) {
    std::string name = DownloadFileName(row->address);
    row->devicePath = "\\My Documents\\" + name;
    row->hostPath = ce::HostPath(ce::FromUtf8(row->devicePath));
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(row->hostPath).parent_path(), ec);
    row->partPath = row->hostPath + ".part";
    gchar* uri = g_filename_to_uri(row->partPath.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    row->bar->host_->DownloadStarted(row->address, row->devicePath);
    row->bar->status_("Downloading " + row->address + " into " + row->devicePath + " \u2026");
    return TRUE;
}

void DownloadBar::OnReceived(WebKitDownload* download, guint64, Row* row) {
    uint64_t received = webkit_download_get_received_data_length(download);
    WebKitURIResponse* response = webkit_download_get_response(download);
    uint64_t total = response ? webkit_uri_response_get_content_length(response) : 0;
    double seconds = static_cast<double>(g_get_monotonic_time() - row->started) / 1e6;
    if (total > 0)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row->progress), static_cast<double>(received) / total);
    else
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(row->progress));
    const std::string text = row->devicePath + ": " + ProgressText(received, total, seconds);
    gtk_label_set_text(GTK_LABEL(row->label), text.c_str());
    // The record follows the bytes and percent, not every change of rate.
    const std::string amount = row->devicePath + ": " + ProgressText(received, total, 0);
    if (amount != row->logged) {
        row->logged = amount;
        ce::user::UiLogProgress(ce::FromUtf8(row->devicePath), received, total, ce::FromUtf8(text));
    }
}

// A cancelled or failed download leaves no partial file behind.
void DownloadBar::OnFailed(WebKitDownload*, GError* error, Row* row) {
    row->failed = true;
    if (!row->partPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(row->partPath, ec);
    }
    bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    std::string reason = cancelled ? "download cancelled" : std::string("download failed: ") + error->message;
    row->bar->status_(row->address + ": " + reason);
    row->bar->host_->LoadFailed(row->address, reason);
}

void DownloadBar::OnFinished(WebKitDownload* download, Row* row) {
    if (!row->failed) {
        std::error_code ec;
        std::filesystem::rename(row->partPath, row->hostPath, ec);
        if (ec) {
            std::filesystem::remove(row->partPath, ec);
            std::string reason = "download failed: cannot write " + row->devicePath;
            row->bar->status_(row->address + ": " + reason);
            row->bar->host_->LoadFailed(row->address, reason);
        } else {
            uint64_t bytes = webkit_download_get_received_data_length(download);
            row->bar->status_("Saved " + row->devicePath + " (" + std::to_string(bytes) + " bytes)");
            row->bar->host_->Downloaded(row->address, row->devicePath, bytes);
        }
    }
    row->bar->Forget(row);
}

void DownloadBar::Forget(Row* row) {
    g_signal_handlers_disconnect_by_data(row->download, row);
    gtk_widget_destroy(row->row);
    GList* rows = gtk_container_get_children(GTK_CONTAINER(box_));
    if (!rows) gtk_widget_hide(box_);
    g_list_free(rows);
    g_object_unref(row->download);
    delete row;
}
