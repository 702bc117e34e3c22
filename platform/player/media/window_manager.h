// Whether a window manager that knows full screen looks after a window:
// SDL asks the window manager for full screen, so with none (a bare X
// server, a kiosk) the request goes unanswered.
#pragma once
#include <SDL.h>

namespace media {

// An EWMH window manager names itself on the root window; displays other
// than X handle full screen themselves.
bool ManagerDoesFullScreen(SDL_Window* window);

}  // namespace media
