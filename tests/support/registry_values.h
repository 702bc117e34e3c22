// Reading the device registry in tests: what a value holds, whether a key is there.
#pragma once
#include <ce/windows.h>

#include <optional>
#include <string>

namespace ombrix::test {

// A REG_SZ value; nullopt when the key or value is missing or of another type.
inline std::optional<std::wstring> RegString(HKEY root, const std::wstring& subKey, LPCWSTR name = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    WCHAR value[1024] = {};
    DWORD size = sizeof(value) - sizeof(WCHAR);
    DWORD type = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::wstring(value);
}

// A REG_DWORD value; nullopt when the key or value is missing or of another type.
inline std::optional<DWORD> RegDword(HKEY root, const std::wstring& subKey, LPCWSTR name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
}

inline bool KeyExists(HKEY root, const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace ombrix::test
