// Small helpers of the COM library's tests.
#pragma once
#include <ce/windows.h>
#include <ce_internal/text.h>

#include <optional>
#include <string>

namespace com_test {

// A string value of the registry; nullopt when the key or value is missing.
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

inline bool KeyExists(HKEY root, const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

inline std::wstring Wide(const std::string& text) {
    return ce::FromUtf8(text);
}

}  // namespace com_test
