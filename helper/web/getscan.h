// Fetching one page over HTTP and returning the piece of it between a
// prefix and a postfix, with every wait bounded.
#pragma once
#include <atomic>
#include <ce/windef.h>
#include <ce/wininet.h>

// Which step of a fetch the status callback reports on.
enum class FetchKind : DWORD {
    None = 0,        // not yet connecting: the callback ignores everything
    Connecting = 1,  // the connection handle is awaited
    Request = 2,     // from the request on: request handle, response, reads
};

// What the status callback tells the fetching thread about one request.
// Handles, result and error are read only after the matching event came.
struct FetchContext {
    std::atomic<FetchKind> kind;
    std::atomic<DWORD> endOfData;  // 1 once the body is known to be complete
    HINTERNET connection;
    HINTERNET request;
    HINTERNET instance;
    HANDLE connectEvent;
    HANDLE requestEvent;
    HANDLE completeEvent;
    DWORD asyncResult;
    DWORD asyncError;
};

// Every fetch waits at most this long for each signal of the status callback.
constexpr DWORD FetchWaitMs = 45000;
// A page fetch as a whole, from the connect to the last byte read, ends
// after this long: the 60 s the browser gives its helpers' loads when it
// closes. A page that trickles in a byte at a time would otherwise keep
// every wait short and the fetch going for ever, and with it a "Save video"
// tap, whose browser thread waits for the load.
constexpr DWORD PageFetchLimitMs = 60000;
// The User-Agent of every request.
inline constexpr wchar_t FetchAgent[] = L"Ombrix";

// The WinInet status callback of fetches and redirect resolution.
void CALLBACK FetchStatusCallback(HINTERNET internet, DWORD_PTR context, DWORD status, LPVOID info,
                                  DWORD infoLength);

// Fetches http://server:80/path and returns the piece that the first matching
// prefix/postfix pair ("|"-separated alternatives) marks, as a heap text the
// caller frees; null after the failure has been reported.
char* Getscan(const wchar_t* server, const wchar_t* path, DWORD accessType, const wchar_t* proxy,
              const char* prefixList, const char* postfixList);
