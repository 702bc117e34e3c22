/*
 * Asks the X server whether an EWMH window manager is running, which decides both full screen and
 * who hands the keyboard focus back. note() opens an X connection of its own and records the
 * focused window; giveBack() needs both later, and the destructor closes the connection. Under a
 * video driver other than x11, note() records nothing and giveBack() returns at once.
 */
#include "window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace media {

namespace {

// An EWMH window manager names itself on the root window.
bool ManagerNamed(Display* display) {
    // True looks the atom up without creating it; if the server does not know it, no window can
    // carry the property.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool named = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &count, &after, &data) == Success &&
                 type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return named;
}

// A request about a window that is gone fails quietly rather than ending the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool ManagerDoesFullScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    return ManagerNamed(info.info.x11.display);
}

FocusKeeper::~FocusKeeper() {
    if (display_)
        XCloseDisplay(display_);
}

void FocusKeeper::note() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0)
        return;
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        return;
    Window focused = None;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    // None and PointerRoot name no window to go back to.
    focused_ = focused > PointerRoot ? focused : 0;
}

void FocusKeeper::giveBack() {
    if (!display_ || !focused_ || ManagerNamed(display_))
        return;
    // Errors of earlier requests still go to the handler that was in place for them.
    XSync(display_, False);
    auto previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, focused_, &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(display_, focused_, RevertToParent, CurrentTime);
    // XSetInputFocus has no reply, so its error arrives late; this sync collects it while
    // IgnoreXError is still installed.
    XSync(display_, False);
    XSetErrorHandler(previous);
}

}  // namespace media
