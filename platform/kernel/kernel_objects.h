// Kernel objects behind handles: opaque handle values map to
// reference-counted objects, so an object outlives its last handle for as
// long as someone (a running thread, a wait) still holds it.
#pragma once
#include <ce/windef.h>
#include <ce/winerror.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace ce::kernel {

struct Object {
    virtual ~Object() = default;
};

// An object a thread can wait for. State changes happen under WaitLock()
// and are followed by WaitChanged().
struct Waitable : Object {
    // Whether a wait on the object would be satisfied now (WaitLock held).
    virtual bool Signaled() = 0;
    // Takes the signal after a satisfied wait (an auto-reset event resets).
    virtual void Acquire() {}
    // Whether the state can change without WaitChanged() (a process that is
    // not our child): waits then look again every few milliseconds.
    virtual bool NeedsPolling() const { return false; }
};

std::mutex& WaitLock();
std::condition_variable& WaitCondition();
// Wakes every waiter to look at its objects again.
void WaitChanged();

// A new handle for `object`; null (last error set) when the table is full.
HANDLE NewHandle(std::shared_ptr<Object> object);
// The object of a handle, or null.
std::shared_ptr<Object> LookupHandle(HANDLE handle);
// The object of a handle if it has kind T; else null with ERROR_INVALID_HANDLE.
template <typename T>
std::shared_ptr<T> LookupAs(HANDLE handle);
// Removes a handle of kind T (or any kind for T = Object); false and
// ERROR_INVALID_HANDLE when there is none.
bool CloseHandleOf(HANDLE handle, bool (*isKind)(const Object&));

void SetError(DWORD error);

template <typename T>
std::shared_ptr<T> LookupAs(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    if (!object) SetError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace ce::kernel
