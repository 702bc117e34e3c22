// The process's handle table and CloseHandle.
#include <ce/winbase.h>

#include <unordered_map>

#include "kernel_objects.h"

namespace ce::kernel {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // Values are never reused, so a stale handle cannot reach a new object.
    uintptr_t next = 0x1000;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // outlives every thread at exit
    return *table;
}

struct WaitState {
    std::mutex lock;
    std::condition_variable changed;
};

WaitState& Waits() {
    static WaitState* state = new WaitState;
    return *state;
}

}  // namespace

std::mutex& WaitLock() { return Waits().lock; }
std::condition_variable& WaitCondition() { return Waits().changed; }

void WaitChanged() { Waits().changed.notify_all(); }

void SetError(DWORD error) { SetLastError(error); }

HANDLE NewHandle(std::shared_ptr<Object> object) {
    HandleTable& t = Table();
    std::lock_guard guard(t.lock);
    const uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> LookupHandle(HANDLE handle) {
    HandleTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool CloseHandleOf(HANDLE handle, bool (*isKind)(const Object&)) {
    std::shared_ptr<Object> released;  // destroyed outside the table's lock
    {
        HandleTable& t = Table();
        std::lock_guard guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.objects.end() || (isKind && !isKind(*it->second))) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        released = std::move(it->second);
        t.objects.erase(it);
    }
    return true;
}

}  // namespace ce::kernel

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) { return ce::kernel::CloseHandleOf(hObject, nullptr); }
