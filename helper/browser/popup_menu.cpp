// The popup menu over the browser window and its helper window.
#include "browser/popup_menu.h"

#include "browser/com_server.h"
#include "player/player_control.h"
#include "sites/site_table.h"

std::atomic<HCURSOR> currentCursor{nullptr};
std::atomic<HWND> popupWindow{nullptr};

namespace {

constexpr WCHAR popupClassName[] = L"Ombrix.dll";

// Creates popupWindow as a child of the browser's main window; null when it cannot.
HWND CreatePopupWindow(HWND browser) {
    // Once a window creation has failed the class stays registered, so every
    // later menu stops here and the links are played without asking.
    WNDCLASSW windowClass{};
    windowClass.style = 0;
    windowClass.lpfnWndProc = PopupWindowProc;
    windowClass.hInstance = moduleInstance;
    windowClass.lpszClassName = popupClassName;
    if (!RegisterClassW(&windowClass))
        return nullptr;

    // The rectangle is passed on as the system returns it: right and bottom stand for width and height.
    RECT frame{};
    GetWindowRect(browser, &frame);
    HWND window = CreateWindowExW(0, popupClassName, popupClassName, WS_CHILD | WS_VISIBLE, frame.left, frame.top,
                                  frame.right, frame.bottom, browser, nullptr, moduleInstance, nullptr);
    if (!window) {
        ShowSystemError(L"Createwindow failed");
        return nullptr;
    }
    SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(PopupWindowProc));
    popupWindow = window;
    return window;
}

// Hides popupWindow and makes the browser repaint what it covered.
void HidePopupWindow(HWND window) {
    ShowWindow(window, SW_HIDE);
    UpdateWindow(window);
    HWND parent = GetParent(window);
    RECT frame{};
    GetWindowRect(parent, &frame);
    InvalidateRect(parent, &frame, FALSE);
    ShowWindow(parent, SW_SHOWNORMAL);
    UpdateWindow(parent);
}

}  // namespace

bool PopupSuppressed() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 1;
    DWORD size = sizeof value;
    const LONG status = RegQueryValueExW(key, L"OBPopup", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && value == 0;
}

MenuChoice AskMenuChoice(SiteKind kind) {
    if (PopupSuppressed())
        return ChoicePlay;

    bool saveEnabled = true;
    if (kind & KindTableRow) {
        const size_t row = static_cast<size_t>(kind & ~KindTableRow);
        saveEnabled = row < SiteTableCount && SiteTable[row].saveAllowed != 0;
    }

    HWND window = popupWindow.load();
    if (!window) {
        // Without the browser's window no menu can be put up, and "Play
        // video" would be a choice the user never made (one who tapped for
        // "Save video" would get a play): nothing is done.
        const HWND browser = FindWindowW(L"IExplore", nullptr);
        if (!browser) {
            MessageBoxW(nullptr, L"Failed to find PIE", L"Ombrix.dll", MB_OK | MB_SETFOREGROUND);
            return ChoiceNone;
        }
        window = CreatePopupWindow(browser);
        if (!window)
            return ChoicePlay;
    }
    ShowWindow(window, SW_SHOWNORMAL);

    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, CmdPlayVideo, L"Play video");
    AppendMenuW(menu, MF_STRING | (saveEnabled ? 0 : MF_GRAYED), CmdSaveVideo, L"Save video");
    AppendMenuW(menu, MF_STRING, CmdLinkedPage, L"Linked page");
    const int command = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, 20, 60, 0, window, nullptr);
    DestroyMenu(menu);

    HidePopupWindow(window);
    if (command == 0)
        return ChoiceNone;
    return static_cast<MenuChoice>(command - MenuCommandBase);
}

LRESULT CALLBACK PopupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SetCursor(currentCursor.load());
    if (message == WM_SETCURSOR) {
        SetCursor(currentCursor.load());
        return 1;
    }
    if (message == WM_COMMAND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}
