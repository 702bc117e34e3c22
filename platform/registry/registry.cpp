// The device's registry functions: key handles over the SQLite store.
#include <ce/windows.h>
#include <ce_internal/handle_table.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>

#include "registry_store.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using ce::registry::KeyId;
using ce::registry::StoredValue;
using ce::registry::Transaction;

namespace {

// Longest key name component and value name the device accepts, in characters.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// Open key handles of this process.
using KeyHandles = ce::HandleTable<KeyId, 0x10000>;

KeyHandles& Handles() { return ce::ProcessWide<KeyHandles>(); }

// The root a predefined handle stands for, or 0.
KeyId RootOf(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return ce::registry::kClassesRootId;
    if (key == HKEY_CURRENT_USER) return ce::registry::kCurrentUserId;
    if (key == HKEY_LOCAL_MACHINE) return ce::registry::kLocalMachineId;
    return 0;
}

// The key a handle refers to; false for a handle that is not open.
bool ResolveHandle(HKEY key, KeyId* id) {
    if (const KeyId root = RootOf(key)) {
        *id = root;
        return true;
    }
    const std::optional<KeyId> found = Handles().Find(reinterpret_cast<uintptr_t>(key));
    if (!found) return false;
    *id = *found;
    return true;
}

HKEY NewHandle(KeyId id) { return reinterpret_cast<HKEY>(Handles().Add(id)); }

bool ReleaseHandle(HKEY key) { return Handles().Take(reinterpret_cast<uintptr_t>(key)).has_value(); }

// Splits a subkey path into its names. NULL and "" name the key itself; one
// trailing backslash is allowed; a leading or doubled one is not.
LONG SplitPath(LPCWSTR subKey, std::vector<std::wstring_view>* names) {
    names->clear();
    if (!subKey) return ERROR_SUCCESS;
    std::wstring_view rest(subKey);
    if (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
    while (!rest.empty()) {
        const size_t cut = rest.find(L'\\');
        const std::wstring_view name = rest.substr(0, cut);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        if (name.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        names->push_back(name);
        if (cut == std::wstring_view::npos) break;
        rest.remove_prefix(cut + 1);
        if (rest.empty()) return ERROR_BAD_PATHNAME;
    }
    return ERROR_SUCCESS;
}

// Finds the key `names` leads to from `base`, which must still exist.
LONG WalkPath(Transaction& transaction, KeyId base, const std::vector<std::wstring_view>& names, KeyId* found) {
    LONG error = transaction.KeyExists(base);
    if (error != ERROR_SUCCESS) return error;
    KeyId id = base;
    for (const auto name : names) {
        error = transaction.FindChild(id, name, &id);
        if (error != ERROR_SUCCESS) return error;
    }
    *found = id;
    return ERROR_SUCCESS;
}

// Copies a name with its terminator into a caller's buffer of *chars
// characters; on success *chars is the name's length without terminator.
LONG CopyName(const std::wstring& name, LPWSTR buffer, LPDWORD chars) {
    if (name.size() >= *chars) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = L'\0';
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Hands value data to a caller: with no buffer only the size; with a short
// one ERROR_MORE_DATA and the size needed.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE buffer, LPDWORD size) {
    if (!size) return ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(data.size());
    if (buffer && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (buffer && needed) std::memcpy(buffer, data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

std::wstring_view ValueName(LPCWSTR name) {
    return name ? std::wstring_view(name) : std::wstring_view();
}

void StoreFileTime(uint64_t ticks, PFILETIME out) {
    if (!out) return;
    out->dwLowDateTime = static_cast<DWORD>(ticks);
    out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// The seam's answer for a call a test may make fail, as a registry result.
bool SeamFails(const char* call, LONG* result) {
    DWORD error = 0;
    if (!CeSeamShouldFail(call, &error)) return false;
    *result = static_cast<LONG>(error);
    return true;
}

}  // namespace

extern "C" {

// Opens an existing key below an open one.
LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    LONG error;
    if (SeamFails("RegOpenKeyExW", &error)) return error;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyId base;
    if (!ResolveHandle(hKey, &base)) return ERROR_INVALID_HANDLE;
    std::vector<std::wstring_view> names;
    if ((error = SplitPath(lpSubKey, &names)) != ERROR_SUCCESS) return error;
    if (names.empty() && RootOf(hKey)) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }

    Transaction transaction(Transaction::Mode::Read);
    if ((error = transaction.Status()) != ERROR_SUCCESS) return error;
    KeyId id;
    if ((error = WalkPath(transaction, base, names, &id)) != ERROR_SUCCESS) return error;
    *phkResult = NewHandle(id);
    return ERROR_SUCCESS;
}

// Opens a key, creating it and any missing parents in one change.
LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                            PHKEY phkResult, LPDWORD lpdwDisposition) {
    LONG error;
    if (SeamFails("RegCreateKeyExW", &error)) return error;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyId base;
    if (!ResolveHandle(hKey, &base)) return ERROR_INVALID_HANDLE;
    std::vector<std::wstring_view> names;
    if ((error = SplitPath(lpSubKey, &names)) != ERROR_SUCCESS) return error;

    Transaction transaction(Transaction::Mode::Write);
    if ((error = transaction.Status()) != ERROR_SUCCESS) return error;
    if ((error = transaction.KeyExists(base)) != ERROR_SUCCESS) return error;
    KeyId id = base;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    for (const auto name : names) {
        if (disposition == REG_OPENED_EXISTING_KEY) {
            error = transaction.FindChild(id, name, &id);
            if (error == ERROR_SUCCESS) continue;
            if (error != ERROR_FILE_NOT_FOUND) return error;
            disposition = REG_CREATED_NEW_KEY;
        }
        if ((error = transaction.CreateChild(id, name, &id)) != ERROR_SUCCESS) return error;
    }
    if ((error = transaction.Commit()) != ERROR_SUCCESS) return error;
    *phkResult = NewHandle(id);
    if (lpdwDisposition) *lpdwDisposition = disposition;
    return ERROR_SUCCESS;
}

// Closes a key handle; the roots need no closing and stay valid.
LONG WINAPI RegCloseKey(HKEY hKey) {
    if (RootOf(hKey)) return ERROR_SUCCESS;
    return ReleaseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Makes a key's changes durable. Every change is committed to disk before
// the call that made it returns, so there is nothing left to write.
LONG WINAPI RegFlushKey(HKEY hKey) {
    KeyId id;
    return ResolveHandle(hKey, &id) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Deletes a key with everything below it ("" deletes the key itself).
LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    KeyId base;
    if (!ResolveHandle(hKey, &base)) return ERROR_INVALID_HANDLE;
    std::vector<std::wstring_view> names;
    LONG error = SplitPath(lpSubKey, &names);
    if (error != ERROR_SUCCESS) return error;
    if (names.empty() && RootOf(hKey)) return ERROR_ACCESS_DENIED;

    Transaction transaction(Transaction::Mode::Write);
    if ((error = transaction.Status()) != ERROR_SUCCESS) return error;
    KeyId id;
    if ((error = WalkPath(transaction, base, names, &id)) != ERROR_SUCCESS) return error;
    if ((error = transaction.DeleteTree(id)) != ERROR_SUCCESS) return error;
    return transaction.Commit();
}

// Reads a value's type and data; a NULL or empty name is the key's default value.
LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
    LONG error;
    if (SeamFails("RegQueryValueExW", &error)) return error;
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    KeyId id;
    if (!ResolveHandle(hKey, &id)) return ERROR_INVALID_HANDLE;

    StoredValue value;
    {
        Transaction transaction(Transaction::Mode::Read);
        if ((error = transaction.Status()) != ERROR_SUCCESS) return error;
        if ((error = transaction.KeyExists(id)) != ERROR_SUCCESS) return error;
        if ((error = transaction.GetValue(id, ValueName(lpValueName), &value)) != ERROR_SUCCESS) return error;
    }
    if (lpType) *lpType = value.type;
    return CopyData(value.data, lpData, lpcbData);
}

// Writes a value, replacing any value of that name; data is stored as given.
LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    LONG error;
    if (SeamFails("RegSetValueExW", &error)) return error;
    if (!lpData && cbData) return ERROR_NOACCESS;
    const std::wstring_view name = ValueName(lpValueName);
    if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    KeyId id;
    if (!ResolveHandle(hKey, &id)) return ERROR_INVALID_HANDLE;

    Transaction transaction(Transaction::Mode::Write);
    if ((error = transaction.Status()) != ERROR_SUCCESS) return error;
    if ((error = transaction.KeyExists(id)) != ERROR_SUCCESS) return error;
    if ((error = transaction.SetValue(id, name, dwType, std::span<const BYTE>(lpData, cbData))) != ERROR_SUCCESS) {
        return error;
    }
    return transaction.Commit();
}

// Removes one value of a key.
LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    KeyId id;
    if (!ResolveHandle(hKey, &id)) return ERROR_INVALID_HANDLE;
    Transaction transaction(Transaction::Mode::Write);
    LONG error = transaction.Status();
    if (error != ERROR_SUCCESS) return error;
    if ((error = transaction.KeyExists(id)) != ERROR_SUCCESS) return error;
    if ((error = transaction.DeleteValue(id, ValueName(lpValueName))) != ERROR_SUCCESS) return error;
    return transaction.Commit();
}

// Names the dwIndex-th subkey of a key, in the order the subkeys were created.
LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                          LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    KeyId id;
    if (!ResolveHandle(hKey, &id)) return ERROR_INVALID_HANDLE;

    std::wstring name;
    uint64_t lastWrite = 0;
    {
        Transaction transaction(Transaction::Mode::Read);
        LONG error = transaction.Status();
        if (error != ERROR_SUCCESS) return error;
        if ((error = transaction.KeyExists(id)) != ERROR_SUCCESS) return error;
        if ((error = transaction.SubKeyAt(id, dwIndex, &name, &lastWrite)) != ERROR_SUCCESS) return error;
    }
    const LONG error = CopyName(name, lpName, lpcchName);
    if (error != ERROR_SUCCESS) return error;
    // Keys have no class names here.
    if (lpcchClass) {
        if (lpClass && *lpcchClass) lpClass[0] = L'\0';
        *lpcchClass = 0;
    }
    StoreFileTime(lastWrite, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

// Names the dwIndex-th value of a key, in the order the values were created,
// with its type and data.
LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    KeyId id;
    if (!ResolveHandle(hKey, &id)) return ERROR_INVALID_HANDLE;

    StoredValue value;
    {
        Transaction transaction(Transaction::Mode::Read);
        LONG error = transaction.Status();
        if (error != ERROR_SUCCESS) return error;
        if ((error = transaction.KeyExists(id)) != ERROR_SUCCESS) return error;
        if ((error = transaction.ValueAt(id, dwIndex, &value)) != ERROR_SUCCESS) return error;
    }
    const LONG error = CopyName(value.name, lpValueName, lpcchValueName);
    if (error != ERROR_SUCCESS) return error;
    if (lpType) *lpType = value.type;
    return CopyData(value.data, lpData, lpcbData);
}

// Counts a key's subkeys and values and the longest of their names and data.
LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                             LPDWORD lpcchMaxSubKeyLen, LPDWORD lpcchMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcchMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
    if (lpReserved) return ERROR_INVALID_PARAMETER;
    KeyId id;
    if (!ResolveHandle(hKey, &id)) return ERROR_INVALID_HANDLE;

    ce::registry::KeySummary summary;
    {
        Transaction transaction(Transaction::Mode::Read);
        LONG error = transaction.Status();
        if (error != ERROR_SUCCESS) return error;
        if ((error = transaction.KeyExists(id)) != ERROR_SUCCESS) return error;
        if ((error = transaction.Summary(id, &summary)) != ERROR_SUCCESS) return error;
    }
    if (lpcchClass) {
        if (lpClass && *lpcchClass) lpClass[0] = L'\0';
        *lpcchClass = 0;
    }
    if (lpcSubKeys) *lpcSubKeys = summary.subKeys;
    if (lpcchMaxSubKeyLen) *lpcchMaxSubKeyLen = summary.maxSubKeyLen;
    if (lpcchMaxClassLen) *lpcchMaxClassLen = 0;
    if (lpcValues) *lpcValues = summary.values;
    if (lpcchMaxValueNameLen) *lpcchMaxValueNameLen = summary.maxValueNameLen;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = summary.maxValueLen;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    StoreFileTime(summary.lastWrite, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

}  // extern "C"
