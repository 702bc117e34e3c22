// helperoff: new browser windows no longer load the helper.
#include "helper_entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kHelperEntryKey);
    MessageBoxW(nullptr, L"Ombrix is disabled.", L"Ombrix", MB_OK | MB_SETFOREGROUND);
    return 0;
}
