// The popup menu that asks what to do with a video link, and the helper's
// own small window that the menu needs.
#pragma once
#include "base/load_request.h"
#include "sites/classify_link.h"

#include <ce/windows.h>

#include <atomic>

// Identifiers of the menu items: MenuCommandBase plus the MenuChoice each stands for.
inline constexpr UINT MenuCommandBase = 9000;
enum MenuCommand : UINT {
    CmdPlayVideo = MenuCommandBase + ChoicePlay,
    CmdSaveVideo = MenuCommandBase + ChoiceSave,
    CmdLinkedPage = MenuCommandBase + ChoiceLinkedPage,
};

// The cursor the popup window keeps putting up; load workers set it.
extern std::atomic<HCURSOR> currentCursor;
// The helper's child window of the browser, created with the first menu and kept.
extern std::atomic<HWND> popupWindow;

// True when the OBPopup setting is readable and 0: links are played without asking.
bool PopupSuppressed();

// Asks the user what to do with a link of `kind`; ChoicePlay whenever the menu cannot be shown.
MenuChoice AskMenuChoice(SiteKind kind);

// Window procedure of popupWindow.
LRESULT CALLBACK PopupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
