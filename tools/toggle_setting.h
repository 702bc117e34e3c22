// The one job of both setting toggles: flip a DWORD switch under the
// player's settings key and tell the user its new state.
#pragma once
#include <ce/windows.h>

// Flips `valueName` (0 becomes 1, anything else 0) and shows `onText` or
// `offText` for the new value. A missing key or value changes nothing and
// shows nothing: the switch's default stays in force.
inline void ToggleSetting(LPCWSTR valueName, LPCWSTR onText, LPCWSTR offText) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;

    DWORD oldValue = 0;
    DWORD size = sizeof oldValue;
    if (RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(&oldValue), &size) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }

    const DWORD newValue = oldValue == 0 ? 1 : 0;
    RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&newValue), sizeof newValue);
    RegFlushKey(key);
    RegCloseKey(key);

    MessageBoxW(nullptr, newValue ? onText : offText, L"Ombrix", MB_OK | MB_SETFOREGROUND);
}
