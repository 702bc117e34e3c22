// Redirect resolver: one request per hop with automatic redirects off,
// following 301, 302, 303 and 307 until a server answers 200.
#include "web/resolve_url.h"

#include <ce/winbase.h>
#include <ce/wininet.h>

#include <cstring>
#include <cwchar>

#include "diag/alloc_retry.h"
#include "diag/diag_log.h"
#include "web/fetch_request.h"
#include "web/follow_location.h"
#include "web/report_http_status.h"
#include "web/timeout_box.h"

namespace {

constexpr DWORD ResolveRequestFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                                      INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_AUTO_REDIRECT;
constexpr DWORD HeaderValueCapacity = 1400;

enum class HopEnd { Resolved, Redirected, Stopped };

// A new heap copy of a wide text.
wchar_t* CopyWide(const wchar_t* text) {
    size_t length = std::wcslen(text);
    auto* copy = static_cast<wchar_t*>(AllocRetry((length + 1) * sizeof(wchar_t)));
    std::wmemcpy(copy, text, length + 1);
    return copy;
}

// Reads one response header as text into `value`; false when it cannot.
bool QueryHeader(HINTERNET request, DWORD level, char (&value)[HeaderValueCapacity]) {
    DWORD length = HeaderValueCapacity;
    DWORD index = 0;
    if (!HttpQueryInfoA(request, level, value, &length, &index)) return false;
    value[length < HeaderValueCapacity ? length : HeaderValueCapacity - 1] = '\0';
    return true;
}

// One request to the current server and path, and what its answer means;
// its waits end by `limitMs` from now.
HopEnd ResolveHop(wchar_t (&server)[ResolveServerCapacity], wchar_t (&path)[ResolvePathCapacity],
                  DWORD accessType, const wchar_t* proxy, DWORD limitMs) {
    FetchRequest fetch(limitMs);
    if (!fetch.Send(server, path, accessType, proxy, ResolveRequestFlags, "ERROR - Response timed out")) {
        return HopEnd::Stopped;
    }
    LogTrace("Received response...");
    char value[HeaderValueCapacity];
    if (!QueryHeader(fetch.request(), HTTP_QUERY_STATUS_CODE, value)) {
        LogSystemError("QueryInfo failed");
        return HopEnd::Stopped;
    }
    LogTrace("Status <%s>", value);
    if (std::strcmp(value, "200") == 0) return HopEnd::Resolved;
    const bool redirect = std::strcmp(value, "301") == 0 || std::strcmp(value, "302") == 0 ||
                          std::strcmp(value, "303") == 0 || std::strcmp(value, "307") == 0;
    if (!redirect) {
        if (std::strlen(value) == 3) {
            ReportHttpStatus(value, server, path);
        } else {
            LogError("ERROR - Unrecognized response");
        }
        return HopEnd::Stopped;
    }
    if (!QueryHeader(fetch.request(), HTTP_QUERY_LOCATION, value)) {
        LogSystemError("Http query location failed");
        return HopEnd::Stopped;
    }
    LogTrace("Redirect location <%s>", WithoutUserInfo(value).c_str());
    return FollowLocation(value, server, path) ? HopEnd::Redirected : HopEnd::Stopped;
}

}  // namespace

int ResolveURL(const wchar_t* server, const wchar_t* path, DWORD accessType, const wchar_t* proxy,
               wchar_t** finalServer, wchar_t** finalPath) {
    LogTrace("Resolve URL: server = %S, url = <%S>", server, path);
    if (std::wcslen(server) >= ResolveServerCapacity || std::wcslen(path) >= ResolvePathCapacity) {
        LogError("ERROR - Resolve URL: server or url too long");
        return 0;
    }
    wchar_t currentServer[ResolveServerCapacity];
    wchar_t currentPath[ResolvePathCapacity];
    std::wcscpy(currentServer, server);
    std::wcscpy(currentPath, path);
    // The hops together end at a page fetch's limit: servers that each answer
    // just inside a wait would otherwise hold a "Save video" tap, and the
    // browser thread that waits for it, for ten hops of three waits.
    const DWORD started = GetTickCount();
    for (int hop = 1; hop <= ResolveMaxHops; ++hop) {
        const DWORD spent = GetTickCount() - started;
        if (spent >= PageFetchLimitMs) {
            ShowTimeoutBox(currentServer);
            LogError("ERROR - Redirects not followed within %u ms", static_cast<unsigned>(PageFetchLimitMs));
            return 0;
        }
        LogTrace("Iteration = %d", hop);
        switch (ResolveHop(currentServer, currentPath, accessType, proxy, PageFetchLimitMs - spent)) {
            case HopEnd::Resolved:
                *finalServer = CopyWide(currentServer);
                *finalPath = CopyWide(currentPath);
                LogTrace("Resolved.");
                return 1;
            case HopEnd::Stopped:
                return 0;
            case HopEnd::Redirected:
                break;
        }
    }
    return 0;
}
