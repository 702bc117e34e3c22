// The browser without its presentation: the main window "IExplore" and its
// message loop, the browser object and its helpers, the commands a person
// gives (an address, a link number, "back", "reload"), and what the helpers'
// menus, boxes and started programs came to, all told to one
// NavigationObserver. The terminal form and a window form sit on top of it.
#pragma once
#include "device_request.h"
#include "navigation_observer.h"

#include <ce/ocidl.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class WebBrowser;

class BrowserCore {
public:
    explicit BrowserCore(NavigationObserver& observer);
    ~BrowserCore();
    BrowserCore(const BrowserCore&) = delete;
    BrowserCore& operator=(const BrowserCore&) = delete;

    // The window form, before Open: the page engine makes the navigations,
    // so a helper's Navigate goes to `open` instead of the core's own fetch.
    void NavigateElsewhere(std::function<void(std::wstring)> open) { navigateElsewhere_ = std::move(open); }
    // From any thread: raises BeforeNavigate2 for `address` on the browser's
    // thread, then calls `answer` there with true when no helper cancelled it.
    void PostApproval(std::string address, std::function<void(bool)> answer);
    // On the browser's thread: opens the main window and loads the helpers;
    // false (with a line on stderr) when the window cannot open.
    bool Open();
    size_t HelperCount() const { return helpers_.size(); }

    // From any thread: runs `command` on the browser's thread, then `done`.
    // A command is "back", "reload", a link number, or an address as typed.
    void Post(std::string command, std::function<void()> done = {});
    // From any thread: where the browser's window is on the screen, given to
    // the main window so that other programs of the device can find it (the
    // player opens its window beside it).
    void PostPlace(int x, int y, int width, int height);
    // From any thread: ends Run once what was posted before has run.
    void PostQuit();
    // On the browser's thread: dispatches its messages until PostQuit.
    void Run();
    // From any thread: stops the fetch under way, if any.
    void StopFetch();
    // On the browser's thread: waits up to `seconds` for the helpers'
    // threads, then releases the helpers and closes the window.
    void Close(int seconds);
    // True when the last navigation that went ahead failed.
    bool LastFailed() const;

private:
    void Execute(const std::string& command);

    NavigationObserver& observer_;
    HWND window_ = nullptr;
    WebBrowser* browser_ = nullptr;
    std::vector<IObjectWithSite*> helpers_;
    std::atomic<bool> stop_{false};
    OpenRequests requests_;
    std::function<void(std::wstring)> navigateElsewhere_;
};
