// Popup menus: items are kept here, the choice is made by the UI back end.
#include <ce/windows.h>
#include <ce_internal/process_wide.h>

#include "ui_backend.h"

#include <mutex>
#include <set>
#include <vector>

namespace {

struct Menu {
    std::vector<ce::user::MenuItemView> items;
};

// Live menus, so that a stale or made-up handle is refused rather than followed.
std::mutex& MenusLock() { return ce::ProcessWide<struct MenusLockTag, std::mutex>(); }
std::set<Menu*>& LiveMenus() { return ce::ProcessWide<struct LiveMenusTag, std::set<Menu*>>(); }

Menu* FromHandle(HMENU hMenu) {
    auto* menu = reinterpret_cast<Menu*>(hMenu);
    return LiveMenus().count(menu) ? menu : nullptr;
}

}  // namespace

// Creates an empty popup menu.
extern "C" HMENU WINAPI CreatePopupMenu(void) {
    auto* menu = new Menu;
    std::lock_guard<std::mutex> hold(MenusLock());
    LiveMenus().insert(menu);
    return reinterpret_cast<HMENU>(menu);
}

// Appends a text item (possibly greyed) or a separator.
extern "C" BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    std::lock_guard<std::mutex> hold(MenusLock());
    Menu* menu = FromHandle(hMenu);
    if (!menu) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    bool separator = (uFlags & MF_SEPARATOR) != 0;
    if (!separator && (uFlags & MF_POPUP)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    bool enabled = !separator && !(uFlags & (MF_GRAYED | MF_DISABLED));
    menu->items.push_back({separator ? 0 : uIDNewItem, separator || !lpNewItem ? L"" : lpNewItem, enabled, separator});
    return TRUE;
}

// Puts the menu up for the user. With TPM_RETURNCMD the chosen item's id (0
// when dismissed) is returned; otherwise a choice is posted to the owner
// window as WM_COMMAND.
extern "C" BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
    std::vector<ce::user::MenuItemView> items;
    {
        std::lock_guard<std::mutex> hold(MenusLock());
        Menu* menu = FromHandle(hMenu);
        if (!menu) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        items = menu->items;
    }
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    UINT_PTR chosen = ce::user::UiTrackMenu(x, y, items);
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen) PostMessageW(hWnd, WM_COMMAND, chosen, 0);
    return TRUE;
}

// Destroys a menu and its items.
extern "C" BOOL WINAPI DestroyMenu(HMENU hMenu) {
    std::lock_guard<std::mutex> hold(MenusLock());
    Menu* menu = FromHandle(hMenu);
    if (!menu) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    LiveMenus().erase(menu);
    delete menu;
    return TRUE;
}
