// The steps from opening WinInet to the response, shared by the page fetch
// and each hop of the redirect resolver.
#include "web/fetch_request.h"

#include <ce/winbase.h>

#include "diag/diag_log.h"
#include "web/report_wininet_error.h"
#include "web/timeout_box.h"

// Carries one asynchronous WinInet GET from opening the session to the arrival of the response,
// making it look synchronous to the caller. Send starts each step and, where WinInet answers that
// the work is pending, blocks on an event in the shared context record, which is also registered
// as the callback's context. Time is counted from construction, so all waits draw on one limit.
// The record must outlive every status callback, which decides the order of the teardown.
FetchRequest::FetchRequest(DWORD limitMs) : started_(GetTickCount()), limitMs_(limitMs) {
    // Auto-reset and initially unsignalled: one signal releases one wait.
    context_.connectEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    context_.requestEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    context_.completeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

FetchRequest::~FetchRequest() {
    // No status may reach the record once it is gone: unregister before closing.
    if (context_.instance) InternetSetStatusCallbackW(context_.instance, nullptr);
    // Handles are closed child before parent, and the events only after the handles whose callback
    // context refers to them.
    if (context_.request) InternetCloseHandle(context_.request);
    if (context_.connection) InternetCloseHandle(context_.connection);
    if (context_.instance) InternetCloseHandle(context_.instance);
    for (HANDLE event : {context_.connectEvent, context_.requestEvent, context_.completeEvent}) {
        if (event) CloseHandle(event);
    }
}

DWORD FetchRequest::WaitMs() const {
    if (limitMs_ == INFINITE) return FetchWaitMs;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
    // 512 ms.
    const DWORD spent = GetTickCount() - started_;
    // Tested before subtracting, as a negative remainder would wrap to a huge wait. With a limit
    // of 30000 and 25000 spent, 5000 remain, or FetchWaitMs if that is less.
    if (spent >= limitMs_) return 0;
    return limitMs_ - spent < FetchWaitMs ? limitMs_ - spent : FetchWaitMs;
}

bool FetchRequest::Send(const wchar_t* server, const wchar_t* path, DWORD accessType, const wchar_t* proxy,
                        DWORD flags, const char* responseTimeout) {
    // Without its events a wait would end at once and a pending read would
    // be taken for a finished one.
    if (!context_.connectEvent || !context_.requestEvent || !context_.completeEvent) {
        LogSystemError("CreateEvent failed");
        return false;
    }
    LogTrace("Opening...");
    context_.instance = InternetOpenW(FetchAgent, accessType, proxy, nullptr, INTERNET_FLAG_ASYNC);
    if (!context_.instance) {
        LogSystemError("InternetOpen failed");
        return false;
    }
    if (InternetSetStatusCallbackW(context_.instance, FetchStatusCallback) == INTERNET_INVALID_STATUS_CALLBACK) {
        LogSystemError("InternetSetStatusCallback failed");
        return false;
    }

    LogTrace("Connecting...");
    // Set before the call, because a status can arrive on another thread before the call returns.
    context_.kind = FetchKind::Connecting;
    HINTERNET connection = InternetConnectW(context_.instance, server, INTERNET_DEFAULT_HTTP_PORT, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(&context_));
    if (connection) {
        context_.connection = connection;
    } else if (GetLastError() != ERROR_IO_PENDING) {
        LogSystemError("InternetConnect failed");
        // Once the limit has passed the wait is 0 ms and times out at once unless the event is
        // already signalled. After a signal, the next step takes the connection handle from the
        // record.
        return false;
    } else if (WaitForSingleObject(context_.connectEvent, WaitMs()) == WAIT_TIMEOUT) {
        ShowTimeoutBox(server);
        LogError("ERROR - Connect timed out");
        return false;
    }

    LogTrace("Request...");
    context_.kind = FetchKind::Request;
    HINTERNET request = HttpOpenRequestW(context_.connection, L"GET", path, nullptr, nullptr, nullptr, flags,
                                         reinterpret_cast<DWORD_PTR>(&context_));
    if (request) {
        context_.request = request;
    } else if (GetLastError() != ERROR_IO_PENDING) {
        LogSystemError("HttpOpenRequest failed");
        return false;
    } else if (WaitForSingleObject(context_.requestEvent, WaitMs()) == WAIT_TIMEOUT) {
        ShowTimeoutBox(server);
        LogError("ERROR - Request timed out");
        return false;
    }

    LogTrace("Send...");
    if (!HttpSendRequestW(context_.request, nullptr, 0, nullptr, 0) && GetLastError() != ERROR_IO_PENDING) {
        LogSystemError("HttpSendRequest failed");
        return false;
    }
    // An immediate success and a pending send both come through this wait.
    if (WaitForSingleObject(context_.completeEvent, WaitMs()) == WAIT_TIMEOUT) {
        ShowTimeoutBox(server);
        LogError("%s", responseTimeout);
        return false;
    }
    // A zero result counts as a failure only together with an error code.
    if (context_.asyncResult == 0 && context_.asyncError != 0) {
        ReportWinInetError(context_.asyncError, server, path);
        return false;
    }
    return true;
}
