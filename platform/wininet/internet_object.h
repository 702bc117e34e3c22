// The objects behind WinInet handles: a session (InternetOpenW), its
// connections (InternetConnectW) and their requests (HttpOpenRequestW).
// Handles are opaque values that map to reference-counted objects.
#pragma once
#include <ce/wininet.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ce::inet {

class HttpTransfer;

// What a session hands down to everything opened under it.
struct SessionShared {
    std::string agent;
    std::string proxy;  // "host:port"; empty for a direct connection
    bool async = false;
    // Held while the callback runs, so that unregistering waits for a
    // running callback and no callback starts after it.
    std::recursive_mutex callbackLock;
    INTERNET_STATUS_CALLBACK callback = nullptr;
};

enum class ObjectKind { Session, Connection, Request };

struct InternetObject {
    InternetObject(ObjectKind k, std::shared_ptr<SessionShared> s, HINTERNET p, DWORD_PTR ctx)
        : kind(k), session(std::move(s)), parent(p), context(ctx) {}
    virtual ~InternetObject() = default;

    const ObjectKind kind;
    const std::shared_ptr<SessionShared> session;
    const HINTERNET parent;
    const DWORD_PTR context;
    HINTERNET handle = nullptr;
};

struct ConnectionObject : InternetObject {
    using InternetObject::InternetObject;
    std::string server;  // UTF-8 host name
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
};

struct RequestObject : InternetObject {
    using InternetObject::InternetObject;
    std::string server;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    std::string verb;
    std::string path;
    DWORD flags = 0;

    std::mutex transferLock;
    std::shared_ptr<HttpTransfer> transfer;  // from the send on
};

// Puts an object into the handle table and gives it its handle.
HINTERNET AddObject(const std::shared_ptr<InternetObject>& object);
// The object of a handle, when it is open and of the wanted kind.
std::shared_ptr<InternetObject> FindObject(HINTERNET handle);
template <typename T>
std::shared_ptr<T> FindObjectAs(HINTERNET handle, ObjectKind kind) {
    auto object = FindObject(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}
// Takes a handle and every handle opened under it out of the table,
// children first; empty when the handle is not open.
std::vector<std::shared_ptr<InternetObject>> RemoveObjectTree(HINTERNET handle);

// Calls the session's status callback, if one is registered, on this
// thread. Gives up (without calling) when *abandon becomes true while
// another thread runs a callback of the same session.
void FireStatus(SessionShared& session, HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                DWORD infoLength, const std::atomic<bool>* abandon = nullptr);
// Announces a new handle (INTERNET_STATUS_HANDLE_CREATED) from a platform
// thread and returns once the callback has run.
void AnnounceHandle(const InternetObject& object);
// Marks the calling thread as one of the platform's own (request workers,
// announcers), on which a status callback is called directly.
void MarkPlatformThread();

}  // namespace ce::inet
