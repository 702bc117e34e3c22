// The window's downloads: each one saved into \My Documents under a safe
// name, shown as a progress bar (bytes, percent, rate) with a Cancel button
// while it runs; cancelling or failing removes the partial file.
#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

class WindowHost;

class DownloadBar {
public:
    // `status` puts a line into the window's status line.
    DownloadBar(WindowHost* host, std::function<void(const std::string&)> status);
    DownloadBar(const DownloadBar&) = delete;
    DownloadBar& operator=(const DownloadBar&) = delete;

    // The row of progress bars, to be packed into the window (hidden while idle).
    GtkWidget* Widget() const { return box_; }
    // Follows a download the engine started.
    void Track(WebKitDownload* download);

private:
    struct Row;
    static gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, Row* row);
    static void OnReceived(WebKitDownload* download, guint64 length, Row* row);
    static void OnFailed(WebKitDownload* download, GError* error, Row* row);
    static void OnFinished(WebKitDownload* download, Row* row);
    void Forget(Row* row);

    WindowHost* host_;
    std::function<void(const std::string&)> status_;
    GtkWidget* box_;
};
