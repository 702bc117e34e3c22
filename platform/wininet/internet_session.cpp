// InternetOpenW, InternetSetStatusCallbackW, InternetConnectW and
// InternetCloseHandle: the handles above a request.
#include <ce/winbase.h>
#include <ce/wininet.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>
#include <ce_internal/text.h>
#include <ce_internal/web_activity.h>

#include <mutex>

#include "http_transfer.h"
#include "internet_object.h"

using namespace ce::inet;

namespace {

// The proxy that a WinInet proxy list names for HTTP: the entry "http=..."
// or the first one without a scheme.
std::string HttpProxyOf(const std::string& list) {
    // An "http=" entry wins wherever it stands, a bare entry only when there is none:
    // "p:1;http=q:2" gives "q:2", "ftp=a:21 p:1" gives "p:1", and "ftp=a:21" alone gives an empty
    // string.
    std::string first;
    size_t at = 0;
    while (at < list.size()) {
        // Two separators in a row yield an empty entry, which the test for a bare entry below
        // passes over.
        size_t end = list.find_first_of(" ;", at);
        std::string entry = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end + 1;
        if (entry.rfind("http=", 0) == 0) return entry.substr(5);
        if (first.empty() && !entry.empty() && entry.find('=') == std::string::npos) first = entry;
    }
    if (first.rfind("http://", 0) == 0) first = first.substr(7);
    return first;
}

// Guards LastServer(), which threads may read and write at the same time.
std::mutex& LastServerLock() { return ce::ProcessWide<struct LastServerLockTag, std::mutex>(); }
std::string& LastServer() { return ce::ProcessWide<struct LastServerTag, std::string>(); }

}  // namespace

std::string ce::inet::LastServerContacted() {
    // The returned copy is made before the lock is released, so a later connect cannot change it
    // under the caller.
    std::lock_guard hold(LastServerLock());
    return LastServer();
}

extern "C" HINTERNET WINAPI InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy,
                                          LPCWSTR /*lpszProxyBypass*/, DWORD dwFlags) {
    DWORD error = 0;
    if (CeSeamShouldFail("InternetOpenW", &error)) {
        SetLastError(error);
        return nullptr;
    }
    // Connections opened under the session point to this same record, so a callback set later
    // reaches them too.
    auto shared = std::make_shared<SessionShared>();
    shared->agent = lpszAgent ? ce::ToUtf8(lpszAgent) : "";
    shared->async = (dwFlags & INTERNET_FLAG_ASYNC) != 0;
    if (dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
        shared->proxy = lpszProxy ? HttpProxyOf(ce::ToUtf8(lpszProxy)) : "";
        // A list without an HTTP proxy, such as "ftp=a:21", fails the open, since an empty proxy
        // would mean a direct connection.
        if (shared->proxy.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    } else if (dwAccessType != INTERNET_OPEN_TYPE_DIRECT && dwAccessType != INTERNET_OPEN_TYPE_PRECONFIG) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto session = std::make_shared<InternetObject>(ObjectKind::Session, shared, nullptr, 0);
    return AddObject(session);
}

extern "C" INTERNET_STATUS_CALLBACK WINAPI InternetSetStatusCallbackW(HINTERNET hInternet,
                                                                      INTERNET_STATUS_CALLBACK lpfnInternetCallback) {
    DWORD error = 0;
    if (CeSeamShouldFail("InternetSetStatusCallbackW", &error)) {
        SetLastError(error);
        return INTERNET_INVALID_STATUS_CALLBACK;
    }
    // A handle of any kind will do, but the callback belongs to the whole session, even when set
    // through a connection.
    auto object = FindObject(hInternet);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INTERNET_INVALID_STATUS_CALLBACK;
    }
    // Taking the lock waits for a callback running on another thread; after
    // this returns no callback of the session starts with the old value.
    std::lock_guard lock(object->session->callbackLock);
    // The lock is recursive, so a callback may replace itself from its own thread without
    // blocking.
    INTERNET_STATUS_CALLBACK previous = object->session->callback;
    object->session->callback = lpfnInternetCallback;
    return previous;
}

extern "C" HINTERNET WINAPI InternetConnectW(HINTERNET hInternet, LPCWSTR lpszServerName, INTERNET_PORT nServerPort,
                                             LPCWSTR /*lpszUserName*/, LPCWSTR /*lpszPassword*/, DWORD dwService,
                                             DWORD /*dwFlags*/, DWORD_PTR dwContext) {
    DWORD error = 0;
    if (CeSeamShouldFail("InternetConnectW", &error)) {
        SetLastError(error);
        return nullptr;
    }
    auto session = FindObjectAs<InternetObject>(hInternet, ObjectKind::Session);
    if (!session) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (dwService != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INTERNET_INVALID_OPERATION);
        return nullptr;
    }
    if (!lpszServerName || !*lpszServerName) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    // The session's handle is stored as the parent, by which closing the session finds this
    // connection.
    auto connection = std::make_shared<ConnectionObject>(ObjectKind::Connection, session->session, hInternet, dwContext);
    connection->server = ce::ToUtf8(lpszServerName);
    {
        // The lock ends with this block, before the announcement below runs a callback that may
        // itself connect.
        std::lock_guard hold(LastServerLock());
        LastServer() = connection->server;
    }
    connection->port = nServerPort == INTERNET_INVALID_PORT_NUMBER ? INTERNET_DEFAULT_HTTP_PORT : nServerPort;
    HINTERNET handle = AddObject(connection);
    // Must follow AddObject, which sets the handle being announced. The callback has seen the
    // handle by the time the caller receives it.
    AnnounceHandle(*connection);
    return handle;
}

extern "C" BOOL WINAPI InternetCloseHandle(HINTERNET hInternet) {
    // Out of the table first, so new lookups fail while the transfers stop; the returned
    // references keep the objects alive until then.
    auto removed = RemoveObjectTree(hInternet);
    if (removed.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    for (const auto& object : removed) {
        if (object->kind != ObjectKind::Request) continue;
        auto& request = static_cast<RequestObject&>(*object);
        std::shared_ptr<HttpTransfer> transfer;
        {
            // Only the pointer is copied under the lock, because Abort can wait for the worker. It
            // is null for a request that was never sent.
            std::lock_guard lock(request.transferLock);
            transfer = request.transfer;
        }
        if (transfer) transfer->Abort();
    }
    return TRUE;
}
