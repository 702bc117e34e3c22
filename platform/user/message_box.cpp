// MessageBoxW: every box goes through the UI back end.
#include <ce/windows.h>

#include "ui_backend.h"

// Shows a message box and returns the button that closed it.
extern "C" int WINAPI MessageBoxW(HWND, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    // The device titles a box without caption "Error".
    return ce::user::UiShowBox(lpCaption ? lpCaption : L"Error", lpText ? lpText : L"", uType);
}
