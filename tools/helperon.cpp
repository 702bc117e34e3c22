// helperon: lets new browser windows load the helper again.
#include "helper_entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHelperEntryKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition) == ERROR_SUCCESS)
        RegCloseKey(key);
    MessageBoxW(nullptr, L"Ombrix is enabled.", L"Ombrix", MB_OK | MB_SETFOREGROUND);
    return 0;
}
