// Page fetch and scan: one GET request, its body scanned chunk by chunk for
// the first prefix/postfix pair, the further pairs over the whole page.
#include "web/getscan.h"

#include <ce/winbase.h>

#include <cstring>

#include "diag/alloc_retry.h"
#include "diag/diag_log.h"
#include "diag/show_message.h"
#include "web/buf_search.h"
#include "web/fetch_request.h"
#include "web/report_wininet_error.h"
#include "web/timeout_box.h"

namespace {

constexpr DWORD ChunkBufferSize = 16384;
constexpr DWORD GetscanRequestFlags =
    INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_PRAGMA_NOCACHE;
// Longest scan result that still fits one trace line.
constexpr size_t LongestTracedResult = 1984;
// The most page text one fetch gathers. Video pages run to some hundred
// kilobytes and the biggest seen to a few megabytes; 64 MiB is far above any
// of them, yet it bounds what an endless or hostile body can take from memory
// and from the user's wait (the page is read no faster than it arrives).
constexpr size_t PageTextLimit = 64 * 1024 * 1024;

const char* OrNull(const char* text) { return text ? text : "NULL"; }

// Writes what a scan returned to the log.
void TraceScanResult(const char* found) {
    if (!found) {
        LogTrace("Scan returned (%s)", "NULL");
    } else if (std::strlen(found) <= LongestTracedResult) {
        LogTrace("Scan returned (%s)", found);
    } else {
        LogTrace("Scan returned:");
        LogText(found);
    }
}

// The box for a page that does not hold what the site's rules look for.
void ShowNotValidBox(const wchar_t* server, const wchar_t* path) {
    ShowMessage("This video link is not valid.\n%s\n\n%S\n%S", SeparatorLine, server, path);
}

// The end of a fetch that ran past its whole limit: the usual time-out box.
void ReportPageTooSlow(const wchar_t* server) {
    ShowTimeoutBox(server);
    LogError("ERROR - Page not read within %u ms", static_cast<unsigned>(PageFetchLimitMs));
}

}  // namespace

void CALLBACK FetchStatusCallback(HINTERNET /*internet*/, DWORD_PTR context, DWORD status, LPVOID info,
                                  DWORD /*infoLength*/) {
    auto* fetch = reinterpret_cast<FetchContext*>(context);
    if (!fetch) return;
    if (fetch->kind == FetchKind::Connecting) {
        if (status == INTERNET_STATUS_HANDLE_CREATED) {
            fetch->connection = reinterpret_cast<HINTERNET>(static_cast<INTERNET_ASYNC_RESULT*>(info)->dwResult);
            SetEvent(fetch->connectEvent);
        }
        return;
    }
    if (fetch->kind != FetchKind::Request) return;
    switch (status) {
        case INTERNET_STATUS_RESPONSE_RECEIVED:
            if (*static_cast<DWORD*>(info) == 0) fetch->endOfData = 1;
            break;
        case INTERNET_STATUS_HANDLE_CREATED:
            fetch->request = reinterpret_cast<HINTERNET>(static_cast<INTERNET_ASYNC_RESULT*>(info)->dwResult);
            SetEvent(fetch->requestEvent);
            break;
        case INTERNET_STATUS_REQUEST_COMPLETE: {
            auto* result = static_cast<INTERNET_ASYNC_RESULT*>(info);
            LogTrace("Status request complete, result %d, error %d", static_cast<int>(result->dwResult),
                     static_cast<int>(result->dwError));
            fetch->asyncResult = static_cast<DWORD>(result->dwResult);
            fetch->asyncError = result->dwError;
            SetEvent(fetch->completeEvent);
            break;
        }
        default:
            break;
    }
}

char* Getscan(const wchar_t* server, const wchar_t* path, DWORD accessType, const wchar_t* proxy,
              const char* prefixList, const char* postfixList) {
    LogTrace("Getscan: server = %S, url = <%S>, %s, %s", server, path, OrNull(prefixList), OrNull(postfixList));
    HeapPtr<char> prefix(NthAlternative(prefixList, "|", 1));
    HeapPtr<char> postfix(NthAlternative(postfixList, "|", 1));
    HeapPtr<char> chunk = AllocArray<char>(ChunkBufferSize);
    PageText page;
    bool pageTooLarge = false;
    HeapPtr<char> found;
    // A pending read fills the record and the chunk buffer until its request
    // is closed, also after a read time-out; both outlive the request.
    INTERNET_BUFFERSA buffers{};
    // Declared last, so that its handles are closed before the buffers the
    // request writes into are freed.
    FetchRequest fetch(PageFetchLimitMs);
    if (!fetch.Send(server, path, accessType, proxy, GetscanRequestFlags, "ERROR - Response timed out.")) {
        return nullptr;
    }
    FetchContext& context = fetch.context();

    LogTrace("Received response...");
    for (;;) {
        if (fetch.Expired()) {
            ReportPageTooSlow(server);
            return nullptr;
        }
        buffers = INTERNET_BUFFERSA{};
        buffers.dwStructSize = sizeof(buffers);
        buffers.lpvBuffer = chunk.get();
        buffers.dwBufferLength = ChunkBufferSize - 1;
        LogTrace("Reading...");
        if (!InternetReadFileExA(fetch.request(), &buffers, 0, 2)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                LogSystemError("InternetReadFileEx failed");
                return nullptr;
            }
            if (WaitForSingleObject(context.completeEvent, fetch.WaitMs()) == WAIT_TIMEOUT) {
                if (fetch.Expired()) {
                    ReportPageTooSlow(server);
                } else {
                    ShowTimeoutBox(server);
                    LogError("ERROR - Read timed out.");
                }
                return nullptr;
            }
            // A read that completes with an error (the server closed before
            // the body's end) has read nothing: the page is cut, not whole.
            if (context.asyncResult == 0 && context.asyncError != 0) {
                ReportWinInetError(context.asyncError, server, path);
                return nullptr;
            }
        }
        DWORD count = buffers.dwBufferLength;
        LogTrace("Total %d bytes", static_cast<int>(count));
        if (count == 0) {
            context.endOfData = 1;
            break;
        }
        chunk.get()[count < ChunkBufferSize ? count : ChunkBufferSize - 1] = '\0';
        // Only the part that still fits under the limit is gathered and scanned.
        if (std::strlen(chunk.get()) > PageTextLimit - page.length) {
            chunk.get()[PageTextLimit - page.length] = '\0';
            pageTooLarge = true;
        }
        if (prefix && postfix) {
            found.reset(BufSearch(chunk.get(), &page, prefix.get(), postfix.get()));
            TraceScanResult(found.get());
            if (found) break;
        } else {
            found.reset(BufSearch(chunk.get(), &page, prefix.get(), postfix.get()));
        }
        if (pageTooLarge) break;
        if (context.endOfData) break;
    }
    if (!found && pageTooLarge) {
        // The rest is not read: the page ends as one without its markers.
        LogError("ERROR - page larger than %u bytes, reading stopped", static_cast<unsigned>(PageTextLimit));
        ShowNotValidBox(server, path);
        return nullptr;
    }

    const bool readSomething = page.text != nullptr;
    if (!found && (!prefix || !postfix) && readSomething) {
        found.reset(BufSearch2(page.text, prefix.get(), postfix.get()));
        TraceScanResult(found.get());
    }
    if (!found && prefixList && std::strchr(prefixList, '|') && readSomething && prefix) {
        for (int n = 2;; ++n) {
            prefix.reset(NthAlternative(prefixList, "|", n));
            postfix.reset(NthAlternative(postfixList, "|", n));
            if (!prefix) break;
            if (postfix) {
                found.reset(BufSearch2(page.text, prefix.get(), postfix.get()));
                TraceScanResult(found.get());
                if (found) break;
            }
        }
    }
    if (!found) ShowNotValidBox(server, path);
    return found.release();
}
