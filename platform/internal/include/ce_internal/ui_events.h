// What became of each box and menu, for a host program that tells its user
// (the browser says "menu: Play video" after a tap).
#pragma once
#include <ce/windef.h>

#include <string>

namespace ce::user {

struct UiEvent {
    enum class Kind { Box, Menu };
    Kind kind;
    std::wstring caption;  // a box's caption
    std::wstring text;     // a box's text; a menu's chosen item ("" when dismissed)
    UINT_PTR answer;       // the menu's chosen id, 0 when dismissed
};

// Called on the thread that showed the box or menu, once it is closed;
// nullptr stops the calls.
using UiObserver = void (*)(const UiEvent& event);
void SetUiObserver(UiObserver observer);

}  // namespace ce::user
