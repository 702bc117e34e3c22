/*
 * Finds the browser's window by class name and returns its screen edges, or an empty result.
 */
#include "browser_window_rect.h"

#include <ce/windows.h>

media::Beside BrowserWindowRect() {
    HWND browser = FindWindowW(L"IExplore", nullptr);
    RECT rect;
    if (!browser || !GetWindowRect(browser, &rect))
        return {};
    return {rect.left, rect.top, rect.right, rect.bottom};
}
