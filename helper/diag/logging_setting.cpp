#include <ce/windows.h>

#include "diag/diag_log.h"

// Takes the trace switch from OBlogging; a missing key or value keeps the
// switch as it was.
void ReadLoggingSetting() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    DWORD value = 0;
    DWORD size = sizeof value;
    LONG rc = RegQueryValueExW(key, L"OBlogging", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS) loggingEnabled.store(value, std::memory_order_relaxed);
}
