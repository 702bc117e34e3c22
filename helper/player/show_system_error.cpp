#include <ce/windows.h>

#include "diag/system_error_text.h"
#include "player/player_control.h"

// Tells the user that `message` failed, with the system's text for the
// calling thread's last error.
void ShowSystemError(LPCWSTR message) {
    SystemErrorText reason(GetLastError());
    WCHAR text[1024];
    _snwprintf(text, sizeof text / sizeof text[0], L"ERROR: %s (%s)", message, reason.text());
    text[sizeof text / sizeof text[0] - 1] = L'\0';
    MessageBoxW(nullptr, text, L"Ombrix.dll", MB_OK | MB_SETFOREGROUND);
}
