// Handle table and status delivery shared by every WinInet call.
#include "internet_object.h"

#include <chrono>
#include <map>
#include <thread>

namespace ce::inet {
namespace {

std::mutex tableLock;
std::map<uintptr_t, std::shared_ptr<InternetObject>> table;
// Handle values start high so that a stray small integer is never a handle.
uintptr_t nextHandle = 0xCC0000;

thread_local bool platformThread = false;

// Adds `handle` and its descendants to `out`, children first (tableLock held).
void CollectTree(uintptr_t handle, std::vector<std::shared_ptr<InternetObject>>& out) {
    for (const auto& [value, object] : table) {
        if (object->parent == reinterpret_cast<HINTERNET>(handle)) CollectTree(value, out);
    }
    out.push_back(table.at(handle));
}

}  // namespace

HINTERNET AddObject(const std::shared_ptr<InternetObject>& object) {
    std::lock_guard lock(tableLock);
    uintptr_t value = nextHandle++;
    object->handle = reinterpret_cast<HINTERNET>(value);
    table.emplace(value, object);
    return object->handle;
}

std::shared_ptr<InternetObject> FindObject(HINTERNET handle) {
    std::lock_guard lock(tableLock);
    auto it = table.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<InternetObject>> RemoveObjectTree(HINTERNET handle) {
    std::vector<std::shared_ptr<InternetObject>> removed;
    std::lock_guard lock(tableLock);
    if (!table.count(reinterpret_cast<uintptr_t>(handle))) return removed;
    CollectTree(reinterpret_cast<uintptr_t>(handle), removed);
    for (const auto& object : removed) table.erase(reinterpret_cast<uintptr_t>(object->handle));
    return removed;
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
