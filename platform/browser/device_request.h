// One request of the browser on the device's network: the Connection
// Manager's connection and proxy, then WinInet in synchronous mode (host
// table, offline setting), redirects handed back to the caller. Both forms
// fetch this way: the terminal form for itself, the window form for its
// page engine (wininet_proxy.cpp).
#pragma once
#include <ce/wininet.h>
#include <ce_internal/http_address.h>

#include <mutex>
#include <set>
#include <string>

// The WinInet sessions of the requests under way. Stopping closes them, so
// that a read blocked on a server that stopped sending ends at once; no
// request starts until Resume.
class OpenRequests {
public:
    // False when stopping: the caller closes the session itself.
    bool Add(HINTERNET session);
    void Remove(HINTERNET session);
    void StopAll();
    void Resume();

private:
    std::mutex lock_;
    std::set<HINTERNET> sessions_;
    bool stopping_ = false;
};

class DeviceRequest {
public:
    explicit DeviceRequest(OpenRequests& requests) : requests_(requests) {}
    ~DeviceRequest();
    DeviceRequest(const DeviceRequest&) = delete;
    DeviceRequest& operator=(const DeviceRequest&) = delete;

    // Sends `method` for `address`; false with Error() set when no answer came.
    bool Send(const std::string& method, const ce::HttpAddress& address);
    DWORD Error() const { return error_; }
    DWORD Status() const;
    // A header of the answer ("" when it has none): HTTP_QUERY_*.
    std::string Query(DWORD level) const;
    // The next piece of the body into `piece`, empty at its end; false on a
    // read error (Error() set).
    bool Read(std::string& piece);

private:
    OpenRequests& requests_;
    HANDLE connection_ = nullptr;
    HINTERNET session_ = nullptr;
    HINTERNET server_ = nullptr;
    HINTERNET request_ = nullptr;
    DWORD error_ = 0;
};

// What a WinInet error means, in words: "the server cannot be reached".
std::string NetworkErrorText(DWORD error);
