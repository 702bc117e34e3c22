// popuptoggle: switches the helper's popup menu on or off.
#include "toggle_setting.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    ToggleSetting(L"OBPopup", L"Popup menu enabled.", L"Popup menu disabled.");
    return 0;
}
