// Whether a window manager that knows full screen looks after a window:
// SDL asks the window manager for full screen, so with none (a bare X
// server, a kiosk) the request goes unanswered.
#pragma once
#include <SDL.h>

struct _XDisplay;  // Xlib's Display

namespace media {

// An EWMH window manager names itself on the root window; displays other
// than X handle full screen themselves.
bool ManagerDoesFullScreen(SDL_Window* window);

}  // namespace media

namespace media {

// The window that had the keyboard before the player's opened, given the
// keyboard back when the player's window closes. A window manager does
// that itself; on a bare X server the keyboard would otherwise go nowhere
// and the browser's address bar would take no keys.
class FocusKeeper {
public:
    FocusKeeper() = default;
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

    // Notes the focused window, before the player's window shows.
    void note();
    // Gives it the focus again, once the player's window is gone, when no
    // window manager looks after focus and the window is still there.
    void giveBack();

private:
    ::_XDisplay* display_ = nullptr;
    unsigned long focused_ = 0;  // an X window id; 0 for none
};

}  // namespace media
