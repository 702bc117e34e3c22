// diagtoggle: switches the helper's diagnostic log on or off.
#include "toggle_setting.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    ToggleSetting(L"OBlogging", L"Diagnostic mode\nturned ON.", L"Diagnostic mode\nturned OFF.");
    return 0;
}
