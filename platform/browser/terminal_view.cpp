// What the browser prints (see terminal_view.h).
#include "terminal_view.h"

#include "progress_text.h"

#include <ce_internal/console.h>
#include <ce_internal/threads.h>
#include <ce_internal/web_activity.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// Prints browser events as whole lines and keeps one temporary status line below them. The event
// methods print through Say, which erases the status line first. lock_ guards the fetch and status
// fields, which the reporting calls share with the watcher thread running Watch. Navigating opens
// a fetch, Fetching updates it, and PageShown, Saved or Failed closes it through EndFetch; the
// watcher fills in when a fetch shows no progress or helpers keep working.
constexpr auto kLongWait = std::chrono::seconds(2);  // a wait longer than this is told
constexpr size_t kMaxListedLinks = 1000;            // a page's links listed; the rest are counted

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

}  // namespace

TerminalView::TerminalView(bool statusLine) : statusLine_(statusLine) {
    if (statusLine_) watcher_ = std::thread([this] { Watch(); });
}

TerminalView::~TerminalView() {
    {
        // Set under lock_, so that the watcher cannot find ending_ false and then begin its wait
        // after the notification has gone by.
        std::lock_guard hold(lock_);
        ending_ = true;
    }
    wake_.notify_all();
    // Joined without lock_ held, since the watcher must take it again to leave its wait.
    if (watcher_.joinable()) watcher_.join();
    std::lock_guard hold(lock_);
    ShowStatus("");
}

void TerminalView::Cancelled(const std::string& address) {
    Line("cancelled " + address);
}

void TerminalView::Navigating(const std::string& address) {
    {
        // The lock ends with this block because Line takes it again through Say, and a std::mutex
        // cannot be locked twice by one thread.
        std::lock_guard hold(lock_);
        fetching_ = address;
        fetchHost_.clear();
        fetchStart_ = std::chrono::steady_clock::now();
        progressShown_ = false;
    }
    Line("navigate " + address);
}

void TerminalView::Fetching(const std::string&, const FetchProgress& progress) {
    std::lock_guard hold(lock_);
    // Kept even when nothing is printed below, because Watch names this host during a silent wait.
    fetchHost_ = progress.host;
    if (!statusLine_ || (progress.received == 0 && !progressShown_)) return;  // the watcher tells a silent wait
    if (progress.seconds < 1 && !progressShown_) return;  // a quick answer needs no progress line
    // From here on Watch leaves the status line to these calls, until the fetch ends or another
    // one starts.
    progressShown_ = true;
    ShowStatus("  " + ProgressText(progress.received, progress.total, progress.seconds));
}

void TerminalView::PageShown(const std::string& address, long status, uint64_t bytes, const Page& page) {
    EndFetch();
    std::string lines = "loaded " + address + " (" + std::to_string(status) + ", " + std::to_string(bytes) + " bytes)\n";
    if (!page.title.empty() || !page.links.empty()) {
        lines += "page shown: " + (page.title.empty() ? std::string("(no title)") : OneLine(page.title)) + ", " +
                 std::to_string(page.links.size()) + (page.links.size() == 1 ? " link\n" : " links\n");
    }
    const size_t listed = std::min(page.links.size(), kMaxListedLinks);
    for (size_t i = 0; i < listed; ++i) {
        // Numbers start at 1 to match WebBrowser::Follow, which takes 1 off to index the same
        // list.
        char number[32];
        std::snprintf(number, sizeof number, "%4zu  ", i + 1);
        lines += number + (page.links[i].text.empty() ? std::string() : OneLine(page.links[i].text) + "  ") + "<" +
                 page.links[i].address + ">\n";
    }
    if (listed < page.links.size())
        lines += "  ... and " + std::to_string(page.links.size() - listed) + " more links, not listed\n";
    Say(lines);
}

void TerminalView::Saved(const std::string&, const std::string& devicePath, uint64_t bytes) {
    EndFetch();
    Line("saved " + devicePath + " (" + std::to_string(bytes) + " bytes)");
}

void TerminalView::Failed(const std::string& address, const std::string& reason) {
    EndFetch();
    Line("failed " + address + ": " + reason);
}

void TerminalView::MenuAnswered(const std::string& choice) {
    Line("menu: " + (choice.empty() ? std::string("dismissed") : choice));
}

void TerminalView::BoxShown(const std::string& caption, const std::string& text) {
    Line("box: [" + OneLine(caption) + "] " + OneLine(text));
}

void TerminalView::ProgramStarted(const std::string& program, const std::string& address, unsigned long pid) {
    Line("playing " + address + " in " + program + " (pid " + std::to_string(pid) + ")");
}

void TerminalView::Refused(const std::string& reason) {
    Line(reason);
}

void TerminalView::Say(const std::string& lines) {
    std::lock_guard hold(lock_);
    ShowStatus("");
    if (ce::console::Attached()) {
        ce::console::Print(lines);
        return;
    }
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
}

std::string TerminalView::FetchUnderWay() {
    std::lock_guard hold(lock_);
    return fetching_;
}

void TerminalView::Line(const std::string& line) {
    Say(line + "\n");
}

// With lock_ held.
void TerminalView::ShowStatus(const std::string& status) {
    // With no status on screen there is nothing to erase, so ordinary output gets no control
    // codes.
    if (!statusLine_ || (status.empty() && !statusShown_)) return;
    statusShown_ = !status.empty();
    if (ce::console::Attached()) {
        ce::console::Status(status);
        return;
    }
    // Goes back to the start of the line and clears it before writing. No newline follows, so the
    // next status or line takes its place.
    std::fputs(("\r\033[K" + status).c_str(), stdout);
    std::fflush(stdout);
}

// Comes before the outcome is printed. With fetching_ empty, Watch turns from the fetch to the
// helpers.
void TerminalView::EndFetch() {
    std::lock_guard hold(lock_);
    fetching_.clear();
    progressShown_ = false;
    ShowStatus("");
}

// Once a second: a fetch that has been silent for a while, or helpers at
// work after the browser is done, get a status line saying so.
void TerminalView::Watch() {
    std::unique_lock hold(lock_);
    while (!ending_) {
        // Gives up lock_ while waiting, so events can be reported meanwhile. Waking early does no
        // more than cause an extra look at the state.
        wake_.wait_for(hold, std::chrono::seconds(1));
        if (ending_) break;
        auto now = std::chrono::steady_clock::now();
        if (!fetching_.empty()) {
            if (!progressShown_ && now - fetchStart_ >= kLongWait) {
                // Cut to whole seconds: 3.7 s since the start reads as 3 s.
                auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - fetchStart_).count();
                // Until Fetching has brought a host, the whole address is named instead.
                std::string host = fetchHost_.empty() ? fetching_ : fetchHost_;
                ShowStatus("fetching " + host + "\u2026 " + std::to_string(seconds) + " s");
            }
            continue;
        }
        bool busy = ce::LiveThreadCount() > 0;
        // The clock starts when the helpers go from idle to busy, not at each look, so the wait
        // adds up over the rounds.
        if (busy && !helpersBusy_) helpersSince_ = now;
        helpersBusy_ = busy;
        if (busy && now - helpersSince_ >= kLongWait) {
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - helpersSince_).count();
            std::string server = ce::inet::LastServerContacted();
            ShowStatus((server.empty() ? std::string("the helper is at work") : "fetching " + server) + "\u2026 " +
                       std::to_string(seconds) + " s");
        } else if (!busy && statusShown_) {
            ShowStatus("");
        }
    }
}
