// HttpOpenRequestW, HttpSendRequestW, InternetReadFileExA and HttpQueryInfoA:
// one request and its response.
#include <ce/winbase.h>
#include <ce/wininet.h>
#include <ce_internal/seam_hooks.h>
#include <ce_internal/text.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_transfer.h"
#include "internet_object.h"

using namespace ce::inet;

namespace {

// The transfer of an open request, or null (last error set) when it has not been sent.
std::shared_ptr<HttpTransfer> SentTransfer(HINTERNET hRequest) {
    // Handle lookup and missing transfer set different errors, so a caller can tell a bad handle
    // from a request that is still unsent.
    auto request = FindObjectAs<RequestObject>(hRequest, ObjectKind::Request);
    if (!request) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // HttpSendRequestW sets the transfer under this same lock. The returned shared_ptr is a copy,
    // so the transfer stays alive for the caller after the lock is released.
    std::lock_guard lock(request->transferLock);
    if (!request->transfer) SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return request->transfer;
}

// Copies a header value out as the device does: the length without the
// terminator on success, the room needed with it when the buffer is short.
BOOL CopyValue(const std::string& value, LPVOID buffer, LPDWORD length) {
    // A null buffer counts as a short one, which lets a caller ask for the size first: "abc"
    // reports 4 here and 3 after a successful copy.
    if (!buffer || *length < value.size() + 1) {
        *length = static_cast<DWORD>(value.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    *length = static_cast<DWORD>(value.size());
    return TRUE;
}

// Gives the value as a binary DWORD instead of text. Both outcomes report a length of
// sizeof(DWORD), since the size does not depend on the value.
BOOL CopyNumber(const std::string& value, LPVOID buffer, LPDWORD length) {
    if (!buffer || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // strtoul stops at the first character that is no digit, so a value without leading digits,
    // such as "text/html", comes out as 0 and still succeeds.
    DWORD number = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    std::memcpy(buffer, &number, sizeof(number));
    *length = sizeof(DWORD);
    return TRUE;
}

// The caller's extra request headers, one line each; a length of -1 means
// up to the terminator. Lines with a control character are left out, so that
// a header cannot smuggle another request line in.
std::vector<std::string> HeaderLines(LPCWSTR headers, DWORD length) {
    std::wstring_view text = length == static_cast<DWORD>(-1) ? std::wstring_view(headers)
                                                                : std::wstring_view(headers, length);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // Only the pair CR LF ends a line. A lone CR or LF stays inside its line and gets that
        // line dropped by the check below.
        size_t end = text.find(L"\r\n", start);
        std::wstring_view line = text.substr(start, end == std::wstring_view::npos ? end : end - start);
        start = end == std::wstring_view::npos ? text.size() : end + 2;
        // An empty line counts as unclean too: "A: 1\r\n\r\nB: 2" gives "A: 1" and "B: 2", without
        // the blank line that would end the request's headers early.
        bool clean = !line.empty();
        for (wchar_t c : line)
            if (c < 0x20 || c == 0x7f) clean = false;
        if (clean) lines.push_back(ce::ToUtf8(line));
    }
    return lines;
}

// Maps the query levels that name a single header; null tells HttpQueryInfoA to refuse the level
// with ERROR_INTERNET_INVALID_OPTION.
const char* HeaderNameOf(DWORD level) {
    switch (level) {
        case HTTP_QUERY_CONTENT_TYPE:
            return "Content-Type";
        case HTTP_QUERY_CONTENT_LENGTH:
            return "Content-Length";
        case HTTP_QUERY_LOCATION:
            return "Location";
        default:
            return nullptr;
    }
}

}  // namespace

// Creates the request object from its connection without sending anything: the transfer is made
// later, by HttpSendRequestW. Server and port are copied from the connection, and a null or empty
// verb or object name falls back to "GET" or "/".
extern "C" HINTERNET WINAPI HttpOpenRequestW(HINTERNET hConnect, LPCWSTR lpszVerb, LPCWSTR lpszObjectName,
                                             LPCWSTR /*lpszVersion*/, LPCWSTR /*lpszReferrer*/,
                                             LPCWSTR* /*lplpszAcceptTypes*/, DWORD dwFlags, DWORD_PTR dwContext) {
    DWORD error = 0;
    if (CeSeamShouldFail("HttpOpenRequestW", &error)) {
        SetLastError(error);
        return nullptr;
    }
    auto connection = FindObjectAs<ConnectionObject>(hConnect, ObjectKind::Connection);
    if (!connection) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto request = std::make_shared<RequestObject>(ObjectKind::Request, connection->session, hConnect, dwContext);
    request->server = connection->server;
    request->port = connection->port;
    request->verb = lpszVerb && *lpszVerb ? ce::ToUtf8(lpszVerb) : "GET";
    request->path = lpszObjectName && *lpszObjectName ? ce::ToUtf8(lpszObjectName) : "/";
    request->flags = dwFlags;
    // The object is registered before it is announced, so the announcement concerns a request that
    // already has its handle.
    HINTERNET handle = AddObject(request);
    AnnounceHandle(*request);
    return handle;
}

// Builds a plan from the request and its session, creates the transfer and starts it. For an async
// session the normal outcome is FALSE with ERROR_IO_PENDING as last error; the real result then
// arrives through the status callback.
extern "C" BOOL WINAPI HttpSendRequestW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                                        LPVOID /*lpOptional*/, DWORD /*dwOptionalLength*/) {
    DWORD error = 0;
    if (CeSeamShouldFail("HttpSendRequestW", &error)) {
        SetLastError(error);
        return FALSE;
    }
    auto request = FindObjectAs<RequestObject>(hRequest, ObjectKind::Request);
    if (!request) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const SessionShared& session = *request->session;
    TransferPlan plan{session.agent, session.proxy, request->server, request->port,
                      request->verb, request->path, request->flags, session.async, {}};
    if (lpszHeaders) plan.headers = HeaderLines(lpszHeaders, dwHeadersLength);
    // The notifier keeps the session alive but not the request: a closed
    // request's worker may outlive its handle only until the close returns.
    std::shared_ptr<SessionShared> shared = request->session;
    HINTERNET handle = request->handle;
    DWORD_PTR context = request->context;
    auto notify = [shared, handle, context](DWORD status, LPVOID info, DWORD length,
                                            const std::atomic<bool>* abandon) {
        FireStatus(*shared, handle, context, status, info, length, abandon);
    };
    std::shared_ptr<HttpTransfer> transfer;
    {
        // The check and the assignment share one lock, so two threads sending the same request
        // cannot both create a transfer.
        std::lock_guard lock(request->transferLock);
        // A request is sent once. The transfer stays in place even after a failure, so a second
        // send ends here.
        if (request->transfer) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        request->transfer = std::make_shared<HttpTransfer>(std::move(plan), notify);
        transfer = request->transfer;
    }
    // Send runs outside transferLock: it may block until the headers are in and may run callbacks,
    // and HttpQueryInfoA or a read needs that lock to find the transfer.
    DWORD result = transfer->Send();
    if (result != 0) {
        SetLastError(result);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI InternetReadFileExA(HINTERNET hFile, LPINTERNET_BUFFERSA lpBuffersOut, DWORD /*dwFlags*/,
                                           DWORD_PTR /*dwContext*/) {
    DWORD error = 0;
    if (CeSeamShouldFail("InternetReadFileExA", &error)) {
        SetLastError(error);
        return FALSE;
    }
    // The structure size must match exactly. A null data buffer is accepted only together with a
    // length of 0.
    if (!lpBuffersOut || lpBuffersOut->dwStructSize != sizeof(INTERNET_BUFFERSA) ||
        (!lpBuffersOut->lpvBuffer && lpBuffersOut->dwBufferLength)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto transfer = SentTransfer(hFile);
    if (!transfer) return FALSE;
    // For an async session the transfer may keep this pointer and fill the structure later, so the
    // structure and its buffer must stay valid until the request-complete callback.
    DWORD result = transfer->Read(lpBuffersOut);
    if (result != 0) {
        SetLastError(result);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer,
                                      LPDWORD lpdwBufferLength, LPDWORD lpdwIndex) {
    DWORD error = 0;
    if (CeSeamShouldFail("HttpQueryInfoA", &error)) {
        SetLastError(error);
        return FALSE;
    }
    if (!lpdwBufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto transfer = SentTransfer(hRequest);
    if (!transfer) return FALSE;
    // Until the final response's headers are in, status and headers may still belong to an interim
    // answer or a redirect.
    if (!transfer->HeadersKnown()) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    const bool asNumber = (dwInfoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    // The low 16 bits pick the item and the flag bits above them are masked off, so the number
    // flag can be combined with any level.
    const DWORD level = dwInfoLevel & 0xFFFF;
    // The index picks among headers of the same name, 0 being the first; the status and raw header
    // levels do not use it for the lookup.
    DWORD index = lpdwIndex ? *lpdwIndex : 0;
    std::string value;
    switch (level) {
        case HTTP_QUERY_STATUS_CODE:
            value = std::to_string(transfer->StatusCode());
            break;
        case HTTP_QUERY_STATUS_TEXT:
            value = transfer->StatusText();
            break;
        case HTTP_QUERY_RAW_HEADERS_CRLF:
            value = transfer->RawHeaders();
            break;
        default: {
            const char* name = HeaderNameOf(level);
            if (!name) {
                SetLastError(ERROR_INTERNET_INVALID_OPTION);
                return FALSE;
            }
            auto found = transfer->HeaderValue(name, index);
            if (!found) {
                SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
                return FALSE;
            }
            value = std::move(*found);
        }
    }
    BOOL copied = asNumber ? CopyNumber(value, lpBuffer, lpdwBufferLength)
                           : CopyValue(value, lpBuffer, lpdwBufferLength);
    // The index moves on only after a successful copy, so a caller told that its buffer is short
    // can retry for the same header. Starting at 0, the first success leaves 1.
    if (copied && lpdwIndex) *lpdwIndex = index + 1;
    return copied;
}
