// The process's handle table and CloseHandle.
#include <ce/winbase.h>

#include <ce_internal/handle_table.h>
#include <ce_internal/process_wide.h>

#include "kernel_objects.h"

namespace ce::kernel {
namespace {

using KernelHandles = HandleTable<std::shared_ptr<Object>, 0x1000>;

KernelHandles& Table() { return ProcessWide<KernelHandles>(); }

// One lock and one condition serve all waitable objects, so a single notification reaches every
// waiter, and each must recheck its own objects.
struct WaitState {
    std::mutex lock;
    std::condition_variable changed;
};

WaitState& Waits() { return ProcessWide<WaitState>(); }

}  // namespace

std::mutex& WaitLock() { return Waits().lock; }
std::condition_variable& WaitCondition() { return Waits().changed; }

void WaitChanged() { Waits().changed.notify_all(); }

// Lets the LookupAs template in the header set the last error without including winbase.h there.
void SetError(DWORD error) { SetLastError(error); }

HANDLE NewHandle(std::shared_ptr<Object> object) {
    return reinterpret_cast<HANDLE>(Table().Add(std::move(object)));
}

std::shared_ptr<Object> LookupHandle(HANDLE handle) {
    // A missing handle gives null and leaves the last error alone; LookupAs sets it. The returned
    // reference keeps the object alive even if the handle is closed meanwhile.
    return Table().Find(reinterpret_cast<uintptr_t>(handle)).value_or(nullptr);
}

bool CloseHandleOf(HANDLE handle, bool (*isKind)(const Object&)) {
    // The object, if this was its last handle, is destroyed here, outside the table's lock.
    const std::optional<std::shared_ptr<Object>> released = Table().Take(
        reinterpret_cast<uintptr_t>(handle), [isKind](const std::shared_ptr<Object>& object) {
            // A null isKind accepts any object, which is how CloseHandle uses it.
            return !isKind || isKind(*object);
        });
    if (!released) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

}  // namespace ce::kernel

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) { return ce::kernel::CloseHandleOf(hObject, nullptr); }
