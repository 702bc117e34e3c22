// One WinInet conversation of a fetch or of a redirect hop: the context
// record, its three events and its handles, opened step by step with every
// wait bounded, and closed in the one safe order when it goes out of scope.
#pragma once
#include <ce/windef.h>
#include <ce/winbase.h>

#include "web/getscan.h"

class FetchRequest {
public:
    // `limitMs` bounds the whole conversation from here on (INFINITE: only
    // each wait is bounded).
    explicit FetchRequest(DWORD limitMs = INFINITE);
    // Unregisters the callback first, then closes request, connection and
    // instance handles, then the events.
    ~FetchRequest();
    FetchRequest(const FetchRequest&) = delete;
    FetchRequest& operator=(const FetchRequest&) = delete;

    // Opens, registers the callback, connects, opens the GET request with
    // `flags` and sends it, waiting for each step; true once the response
    // came. Every failure is reported (`responseTimeout` is the report for
    // a response that does not come in time) and gives false.
    bool Send(const wchar_t* server, const wchar_t* path, DWORD accessType, const wchar_t* proxy, DWORD flags,
              const char* responseTimeout);

    FetchContext& context() { return context_; }
    HINTERNET request() const { return context_.request; }
    // How long the next wait may last: FetchWaitMs, or less when the
    // conversation's limit comes sooner.
    DWORD WaitMs() const;
    // Whether the conversation's limit has passed.
    bool Expired() const { return WaitMs() == 0; }

private:
    FetchContext context_{};
    DWORD started_;
    DWORD limitMs_;
};
