// One WinInet request answered from the bytes: the first byte picks the
// session and request (bit 0 asynchronous, bit 1 no automatic redirects,
// bit 2 HEAD, bit 3 through a proxy, high nibble the read size), then come
// the server and the path, then the servers' answers. Every value that
// HttpQueryInfoA gives is asked for with exact, short and absent buffers,
// and the body is read to its end.
#include "fuzz_entries.h"

#include <ce/winbase.h>
#include <ce/wininet.h>

#include <cstring>
#include <memory>
#include <string>

namespace ombrix::fuzz {

namespace {

// What the status callback last heard of a completion.
struct Heard {
    int completes = 0;
    INTERNET_ASYNC_RESULT last{};
};

void CALLBACK Listen(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
    auto* heard = reinterpret_cast<Heard*>(context);
    if (heard && status == INTERNET_STATUS_REQUEST_COMPLETE) {
        ++heard->completes;
        heard->last = *static_cast<INTERNET_ASYNC_RESULT*>(info);
    }
}

// Asks for one value as the callers do: its size first, then into a buffer
// of exactly that size and into one a byte short. False when it has none.
bool QueryEveryWay(HINTERNET request, DWORD level, DWORD index) {
    DWORD needed = 0;
    DWORD at = index;
    if (HttpQueryInfoA(request, level, nullptr, &needed, &at))
        return false;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    Require(needed > 0, "the size asked for a value counts its terminator");

    auto exact = std::make_unique<char[]>(needed);
    DWORD length = needed;
    at = index;
    Require(HttpQueryInfoA(request, level, exact.get(), &length, &at) != FALSE, "a value fits the size asked for");
    if (level & HTTP_QUERY_FLAG_NUMBER) {
        Require(length == sizeof(DWORD), "a number is a DWORD");
    } else {
        Require(length + 1 == needed && exact[length] == '\0', "a value comes terminated, its length without it");
    }
    Require(at == index + 1, "the index moves on to the next value");

    if (needed > 1) {
        auto shortBuffer = std::make_unique<char[]>(needed - 1);
        length = needed - 1;
        at = index;
        Require(!HttpQueryInfoA(request, level, shortBuffer.get(), &length, &at) &&
                    GetLastError() == ERROR_INSUFFICIENT_BUFFER && length == needed,
                "a short buffer gets the size needed and nothing else");
    }
    return true;
}

void QueryAll(HINTERNET request) {
    // The response's own values once; headers that may come more than once by index.
    static const DWORD single[] = {HTTP_QUERY_STATUS_CODE, HTTP_QUERY_STATUS_TEXT, HTTP_QUERY_RAW_HEADERS_CRLF};
    static const DWORD repeated[] = {HTTP_QUERY_CONTENT_TYPE, HTTP_QUERY_CONTENT_LENGTH, HTTP_QUERY_LOCATION};
    for (DWORD flag : {DWORD{0}, DWORD{HTTP_QUERY_FLAG_NUMBER}}) {
        for (DWORD level : single)
            QueryEveryWay(request, level | flag, 0);
        for (DWORD level : repeated) {
            for (DWORD index = 0; QueryEveryWay(request, level | flag, index); ++index) {
            }
        }
    }
}

// Reads the body in pieces of `room` bytes; answers how many came.
size_t ReadAll(HINTERNET request, DWORD room, Heard& heard) {
    auto chunk = std::make_unique<char[]>(room);
    size_t total = 0;
    for (;;) {
        INTERNET_BUFFERSA buffers{};
        buffers.dwStructSize = sizeof(buffers);
        buffers.lpvBuffer = chunk.get();
        buffers.dwBufferLength = room;
        const int completes = heard.completes;
        if (!InternetReadFileExA(request, &buffers, 0, 0)) {
            // Answers from memory complete a pending read before the call returns.
            if (GetLastError() != ERROR_IO_PENDING || heard.completes == completes || !heard.last.dwResult)
                return total;
        }
        Require(buffers.dwBufferLength <= room, "a read gives at most the room it has");
        if (buffers.dwBufferLength == 0)
            return total;
        total += buffers.dwBufferLength;
    }
}

}  // namespace

int HttpEntry(const uint8_t* data, size_t size) {
    FuzzDeviceRoot();
    FuzzBytes bytes(data, size);
    const uint8_t choice = bytes.Byte();
    const bool async = choice & 1;
    std::wstring server = bytes.WideField();
    if (server.empty())
        server = L"site.test";
    const std::wstring path = bytes.WideField();
    FuzzNetwork network(bytes);

    Heard heard;
    const auto context = reinterpret_cast<DWORD_PTR>(&heard);
    HINTERNET session = (choice & 8) ? InternetOpenW(L"fuzz", INTERNET_OPEN_TYPE_PROXY, L"proxy.test:8080", nullptr,
                                                     async ? INTERNET_FLAG_ASYNC : 0)
                                     : InternetOpenW(L"fuzz", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr,
                                                     async ? INTERNET_FLAG_ASYNC : 0);
    if (!session)
        return 0;
    InternetSetStatusCallbackW(session, Listen);
    HINTERNET connection =
        InternetConnectW(session, server.c_str(), 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, context);
    const DWORD flags = (choice & 2) ? INTERNET_FLAG_NO_AUTO_REDIRECT : 0;
    HINTERNET request = connection ? HttpOpenRequestW(connection, (choice & 4) ? L"HEAD" : L"GET", path.c_str(),
                                                      nullptr, nullptr, nullptr, flags, context)
                                   : nullptr;
    if (request) {
        BOOL sent = HttpSendRequestW(request, nullptr, 0, nullptr, 0);
        if (!sent && async && GetLastError() == ERROR_IO_PENDING && heard.completes == 1)
            sent = heard.last.dwResult != 0;
        if (sent) {
            QueryAll(request);
            const size_t total = ReadAll(request, 1 + (choice >> 4) * 293, heard);
            Require(total <= network.lastBody().size(), "the body read is no longer than the body sent");
        }
    }
    InternetSetStatusCallbackW(session, nullptr);
    InternetCloseHandle(session);
    return 0;
}

}  // namespace ombrix::fuzz
