// The registry's storage: one SQLite database per device
// (<root>/.ce/registry.db) that every process of the device opens. Each
// change runs in one transaction, so a process killed in the middle of one
// leaves the keys as they were before it; no data is cached between
// transactions (only the compiled statements are kept), so every query sees
// what other processes committed.
#pragma once
#include <ce/windef.h>

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace ce::registry {

struct Connection;

using KeyId = int64_t;

// The roots' rows, created with the database.
inline constexpr KeyId kClassesRootId = 1;
inline constexpr KeyId kCurrentUserId = 2;
inline constexpr KeyId kLocalMachineId = 3;

struct StoredValue {
    std::wstring name;  // as it was first written ("" is the default value)
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct KeySummary {
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;    // characters, terminator not counted
    DWORD values = 0;
    DWORD maxValueNameLen = 0; // characters, terminator not counted
    DWORD maxValueLen = 0;     // bytes
    uint64_t lastWrite = 0;    // FILETIME ticks
};

// One transaction on the current device's registry; rolled back unless
// committed. Only one runs at a time in a process. Every member answers a
// device error code.
class Transaction {
public:
    enum class Mode { Read, Write };
    explicit Transaction(Mode mode);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // ERROR_SUCCESS when the transaction began.
    LONG Status() const { return status_; }
    LONG Commit();

    // ERROR_SUCCESS while the key exists, ERROR_KEY_DELETED after.
    LONG KeyExists(KeyId key);
    // The child named `name` (letter case ignored), ERROR_FILE_NOT_FOUND if none.
    LONG FindChild(KeyId parent, std::wstring_view name, KeyId* child);
    LONG CreateChild(KeyId parent, std::wstring_view name, KeyId* child);
    // Removes the key, every key below it and all their values.
    LONG DeleteTree(KeyId key);

    LONG GetValue(KeyId key, std::wstring_view name, StoredValue* value);
    LONG SetValue(KeyId key, std::wstring_view name, DWORD type, std::span<const BYTE> data);
    LONG DeleteValue(KeyId key, std::wstring_view name);

    // The index-th subkey / value in creation order, ERROR_NO_MORE_ITEMS past the end.
    LONG SubKeyAt(KeyId key, DWORD index, std::wstring* name, uint64_t* lastWrite);
    LONG ValueAt(KeyId key, DWORD index, StoredValue* value);
    LONG Summary(KeyId key, KeySummary* out);

private:
    LONG Touch(KeyId key);

    std::unique_lock<std::mutex> lock_;
    Connection* connection_ = nullptr;
    LONG status_;
    bool open_ = false;
};

// The form of a name that comparisons use: letter case folded.
std::wstring FoldName(std::wstring_view name);

}  // namespace ce::registry
