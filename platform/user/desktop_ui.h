// The desktop form of the UI back end: a process that runs a window toolkit
// installs one, and from then on boxes and menus go up on screen as real
// windows (see gtk_ui.cpp). Without one the back end uses the terminal.
#pragma once
#include <ce/windef.h>

#include <string_view>
#include <vector>

#include "ui_backend.h"

namespace ce::user {

class DesktopUi {
public:
    // Shows a modal box on screen and returns the button that closed it.
    virtual int ShowBox(std::wstring_view caption, std::wstring_view text, UINT flags) = 0;
    // Puts the menu up at x, y over the browser window and returns the chosen
    // item's id, 0 when dismissed. With `scripted` the menu goes up and that
    // answer (an enabled item's id, or 0) is taken as soon as it is on screen.
    virtual UINT_PTR TrackMenu(int x, int y, const std::vector<MenuItemView>& items, const UINT_PTR* scripted) = 0;

protected:
    ~DesktopUi() = default;
};

// Installs the desktop form (nullptr goes back to the terminal form).
void SetDesktopUi(DesktopUi* desktop);

}  // namespace ce::user
