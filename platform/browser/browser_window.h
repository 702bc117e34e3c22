// The desktop form of iexplore: a window on WebKitGTK in a module of its
// own (iexplore-window.so), loaded only when a window is to be opened so
// that the terminal form starts without GTK. The window runs the toolkit on
// the thread that opens it; the browser's helpers live on the browser's
// thread, and the two talk only through these interfaces.
#pragma once
#include <cstdint>
#include <string>

// What the window tells the browser; called on the toolkit's thread, and
// never blocking it: the browser answers later through BrowserWindow.
class WindowHost {
public:
    // The engine is about to make a top-level navigation (a tapped link, a
    // typed address, a script's location change, a redirect): the browser
    // raises its events and answers with BrowserWindow::Decide(id, ...).
    virtual void NavigationRequested(uint64_t id, const std::string& address) = 0;
    // A page finished loading with this HTTP status (0 when none is known).
    virtual void PageLoaded(const std::string& address, int status) = 0;
    // A download began into `devicePath`; its progress shows in the window.
    virtual void DownloadStarted(const std::string& address, const std::string& devicePath) = 0;
    // A download ended in `devicePath` after `bytes`.
    virtual void Downloaded(const std::string& address, const std::string& devicePath, uint64_t bytes) = 0;
    // A page or a download failed (a cancelled download too).
    virtual void LoadFailed(const std::string& address, const std::string& reason) = 0;
    // The window is now at x, y on the screen and this big, frame included.
    virtual void WindowPlaced(int x, int y, int width, int height) = 0;
    // The person closed the window (or the process was asked to end).
    virtual void WindowClosed() = 0;

protected:
    ~WindowHost() = default;
};

// The window, as the browser drives it. Every call may come from any thread.
class BrowserWindow {
public:
    // Makes the navigation `id` (go) or drops it (a helper cancelled it).
    virtual void Decide(uint64_t id, bool go) = 0;
    // Opens an address as if typed into the address bar; a "javascript:"
    // address runs in the page shown.
    virtual void Load(const std::string& address) = 0;
    // Ends Run once the window is closed: boxes and menus that helpers put
    // up until then are still served.
    virtual void Finish() = 0;
    // On the thread that opened the window: runs the toolkit until Finish.
    virtual void Run() = 0;

protected:
    ~BrowserWindow() = default;
};

// The module's one entry point, "IexploreOpenWindow": opens the window for
// `host` and returns it, or nullptr (with a line on stderr) when there is no
// display or the engine cannot start.
using OpenWindowFunction = BrowserWindow* (*)(WindowHost* host);
inline constexpr const char* kOpenWindowSymbol = "IexploreOpenWindow";
inline constexpr const char* kWindowModuleName = "iexplore-window.so";
