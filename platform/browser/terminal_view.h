// The browser in a terminal: one line for each thing that happens, pages
// listed with their numbered links, and on a terminal a status line for a
// fetch that takes long or a download under way.
#pragma once
#include "navigation_observer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TerminalView final : public NavigationObserver {
public:
    // `statusLine`: show the status line (standard output is a terminal).
    explicit TerminalView(bool statusLine);
    ~TerminalView() override;

    void Cancelled(const std::string& address) override;
    void Navigating(const std::string& address) override;
    void Fetching(const std::string& address, const FetchProgress& progress) override;
    void PageShown(const std::string& address, long status, uint64_t bytes, const Page& page) override;
    void Saved(const std::string& address, const std::string& devicePath, uint64_t bytes) override;
    void Failed(const std::string& address, const std::string& reason) override;
    void MenuAnswered(const std::string& choice) override;
    void BoxShown(const std::string& caption, const std::string& text) override;
    void ProgramStarted(const std::string& program, const std::string& address, unsigned long pid) override;
    void Refused(const std::string& reason) override;

    // Writes lines of the program's own (a note, a greeting).
    void Say(const std::string& lines);
    // The address being fetched by the browser itself, "" when none.
    std::string FetchUnderWay();

private:
    void Line(const std::string& line);
    void ShowStatus(const std::string& status);
    void EndFetch();
    void Watch();

    const bool statusLine_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool statusShown_ = false;
    bool ending_ = false;
    std::string fetching_;  // address of the browser's fetch under way
    std::string fetchHost_;
    std::chrono::steady_clock::time_point fetchStart_;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point helpersSince_{};
    bool helpersBusy_ = false;
    std::thread watcher_;
};
