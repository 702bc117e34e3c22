// The one place where message boxes and popup menus meet the user: a JSON
// log (OMBRIX_UI_LOG), scripted menu answers (OMBRIX_MENU_ANSWERS), the
// terminal, or standard error, in that order of preference.
#pragma once
#include <ce/windef.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ce::user {

struct MenuItemView {
    UINT_PTR id;
    std::wstring text;
    bool enabled;
    bool separator;
};

// Shows a box and returns the button that closed it (always IDOK).
int UiShowBox(std::wstring_view caption, std::wstring_view text, UINT flags);
// Puts up a menu at x, y and returns the chosen enabled item's id, 0 when dismissed.
UINT_PTR UiTrackMenu(int x, int y, const std::vector<MenuItemView>& items);
// Records a progress bar as it shows now (only into OMBRIX_UI_LOG): `what`
// names what is under way, `done` of `total` units (0: unknown) are done.
void UiLogProgress(std::wstring_view what, uint64_t done, uint64_t total, std::wstring_view text);
// The JSON string literal (quotes included) of a wide text, in UTF-8.
std::string JsonString(std::wstring_view text);

}  // namespace ce::user
