// Events, waits, Sleep, the tick count and critical sections. Every
// waitable object changes state under one lock and wakes all waiters, who
// then look at their own objects again: simple, and cheap at this scale.
#include <ce/winbase.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kernel_objects.h"
#include "kernel_seams.h"

namespace ce::kernel {
namespace {

struct EventObject : Waitable {
    bool manualReset = false;
    bool state = false;

    bool Signaled() override { return state; }
    // A successful wait uses up an auto-reset event, so one signal lets one waiter through; a
    // manual-reset event stays set until ResetEvent.
    void Acquire() override {
        if (!manualReset) state = false;
    }
};

// Named events of this process: a second CreateEventW of a name gets the same event.
std::map<std::wstring, std::weak_ptr<EventObject>>& NamedEvents() {
    return ProcessWide<struct NamedEventsTag, std::map<std::wstring, std::weak_ptr<EventObject>>>();
}

// Sets or resets an event; false (ERROR_INVALID_HANDLE) for anything else.
BOOL ChangeEvent(HANDLE handle, bool state) {
    auto event = LookupAs<EventObject>(handle);
    if (!event) return FALSE;
    {
        std::lock_guard guard(WaitLock());
        event->state = state;
    }
    // Only setting an event can satisfy a waiter, so a reset wakes nobody.
    if (state) WaitChanged();
    return TRUE;
}

// How often a wait looks at objects that change without telling us.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

}  // namespace
}  // namespace ce::kernel

using namespace ce::kernel;

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    std::shared_ptr<EventObject> event;
    bool existed = false;
    {
        // Lookup and creation share one locked section, so two threads asking for the same new
        // name cannot each make an event.
        std::lock_guard guard(WaitLock());
        if (lpName && *lpName) {
            // A new name gets an empty slot here, whose lock() gives null just like that of an
            // event that has died; both cases create a fresh event.
            auto& slot = NamedEvents()[lpName];
            event = slot.lock();
            existed = event != nullptr;
            if (!event) slot = event = std::make_shared<EventObject>();
        } else {
            event = std::make_shared<EventObject>();
        }
        // An event that already exists keeps its kind and state; the caller's two flags are
        // ignored.
        if (!existed) {
            event->manualReset = bManualReset != 0;
            event->state = bInitialState != 0;
        }
    }
    HANDLE handle = NewHandle(event);
    // Set on success too, since a valid handle alone does not tell the caller whether the event
    // was created or found.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI SetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, true); }

BOOL WINAPI ResetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, false); }

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Holds a reference to each object for the whole wait, so closing a handle meanwhile does not
    // destroy what is being waited on.
    std::vector<std::shared_ptr<Waitable>> objects;
    bool poll = false;
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = std::dynamic_pointer_cast<Waitable>(LookupHandle(lpHandles[i]));
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // One object that needs polling makes the whole wait poll.
        poll = poll || object->NeedsPolling();
        objects.push_back(std::move(object));
    }

    using Clock = std::chrono::steady_clock;
    const DWORD scaled = CeSeamScaleWait(dwMilliseconds);
    const bool infinite = scaled == INFINITE;
    // Fixed once, so wakeups that satisfy nothing do not lengthen the wait. For an infinite wait
    // the value is never used.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : scaled);

    std::unique_lock lock(WaitLock());
    for (;;) {
        if (bWaitAll) {
            bool all = true;
            for (auto& o : objects) all = all && o->Signaled();
            if (all) {
                // Nothing is acquired until all objects are signaled together, so a wait that
                // times out has consumed no event.
                for (auto& o : objects) o->Acquire();
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest signaled index wins and only that object is acquired: with 1 and 2
            // signaled the result is WAIT_OBJECT_0 + 1, and object 2 keeps its signal.
            for (DWORD i = 0; i < nCount; ++i) {
                if (objects[i]->Signaled()) {
                    objects[i]->Acquire();
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        const Clock::time_point now = Clock::now();
        // Tested after the objects, so a timeout of 0 still looks at them once.
        if (!infinite && now >= deadline) return WAIT_TIMEOUT;
        if (poll) {
            const Clock::time_point next = now + kPollInterval;
            // The last step is cut to the deadline: a wait of 12 ms looks again after about 5, 10
            // and 12 ms.
            WaitCondition().wait_until(lock, infinite ? next : std::min(next, deadline));
        } else if (infinite) {
            WaitCondition().wait(lock);
        } else {
            WaitCondition().wait_until(lock, deadline);
        }
    }
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    const DWORD scaled = CeSeamScaleWait(dwMilliseconds);
    if (scaled == 0) {
        sched_yield();
        return;
    }
    if (scaled == INFINITE) {
        // pause returns whenever a signal handler has run, hence the loop.
        for (;;) pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}

// Scaled with the waits, so that time measured around a wait agrees with it.
DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(ScaledTicks()); }

// The mutex is built inside the caller's CRITICAL_SECTION, so a larger pthread_mutex_t would write
// past the opaque field.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque));

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The owning thread may enter again without blocking, and must then leave as many times as it
    // entered.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(lpCriticalSection->opaque), &attr);
    pthread_mutexattr_destroy(&attr);
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(lpCriticalSection->opaque));
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(lpCriticalSection->opaque));
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(lpCriticalSection->opaque));
}

}  // extern "C"
