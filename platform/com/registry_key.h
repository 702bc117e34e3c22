// Registry keys for the COM library: an owning key handle and the one write
// it needs (a string value at a subkey, created when missing).
#pragma once
#include <ce/windows.h>

#include <cwchar>
#include <string>

namespace ce::com {

// Owns one open registry key.
class RegKey {
public:
    RegKey() = default;
    explicit RegKey(HKEY key) : key_(key) {}
    ~RegKey() {
        if (key_) RegCloseKey(key_);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    HKEY get() const { return key_; }
    HKEY* put() { return &key_; }

private:
    HKEY key_ = nullptr;
};

// Creates root\subKey and sets its string value `name` (NULL: the default value).
inline LONG WriteRegString(HKEY root, const std::wstring& subKey, LPCWSTR name, const std::wstring& text) {
    RegKey key;
    LONG rc = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

}  // namespace ce::com
