// Handle table and status delivery shared by every WinInet call.
#include "internet_object.h"

#include <ce_internal/handle_table.h>
#include <ce_internal/process_wide.h>

#include <chrono>
#include <thread>

namespace ce::inet {
namespace {

// Handle values start high so that a stray small integer is never a handle.
using InternetHandles = HandleTable<std::shared_ptr<InternetObject>, 0xCC0000>;

InternetHandles& Table() { return ProcessWide<InternetHandles>(); }

thread_local bool platformThread = false;

}  // namespace

HINTERNET AddObject(const std::shared_ptr<InternetObject>& object) {
    // The table gives the value; no caller holds it before AddObject returns.
    const uintptr_t value = Table().Add(object);
    object->handle = reinterpret_cast<HINTERNET>(value);
    return object->handle;
}

std::shared_ptr<InternetObject> FindObject(HINTERNET handle) {
    return Table().Find(reinterpret_cast<uintptr_t>(handle)).value_or(nullptr);
}

std::vector<std::shared_ptr<InternetObject>> RemoveObjectTree(HINTERNET handle) {
    return Table().TakeTree(reinterpret_cast<uintptr_t>(handle), [](const std::shared_ptr<InternetObject>& object) {
        return reinterpret_cast<uintptr_t>(object->parent);
    });
}

void FireStatus(SessionShared& session, HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                DWORD infoLength, const std::atomic<bool>* abandon) {
    // A thread that closes our handle from inside a callback of the same
    // session holds the lock and waits for us: give up instead of blocking.
    std::unique_lock lock(session.callbackLock, std::defer_lock);
    while (!lock.try_lock()) {
        if (abandon && abandon->load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    INTERNET_STATUS_CALLBACK callback = session.callback;
    if (callback == nullptr || callback == INTERNET_INVALID_STATUS_CALLBACK) return;
    callback(handle, context, status, info, infoLength);
}

void AnnounceHandle(const InternetObject& object) {
    auto announce = [&object] {
        INTERNET_ASYNC_RESULT result{reinterpret_cast<DWORD_PTR>(object.handle), 0};
        FireStatus(*object.session, object.handle, object.context, INTERNET_STATUS_HANDLE_CREATED, &result,
                   sizeof(result));
    };
    if (platformThread) {
        announce();
        return;
    }
    std::thread announcer([&announce] {
        MarkPlatformThread();
        announce();
    });
    announcer.join();
}

void MarkPlatformThread() { platformThread = true; }

}  // namespace ce::inet
