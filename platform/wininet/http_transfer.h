// One HTTP request on the wire: a libcurl transfer run by a worker thread of
// its own, from the send until the body is complete or the request closed.
// The worker follows redirects itself (so that the device's rules for them
// hold), buffers the body for the reader and announces progress through a
// notifier that runs on the worker thread. Under the test seam's network in
// memory there is no worker: the answers arrive on the caller's thread.
#pragma once
#include <ce/wininet.h>
#include <ce_testing/seams.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ce::inet {

struct TransferPlan {
    std::string agent;
    std::string proxy;   // "host:port"; empty: direct
    std::string server;  // host name
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    std::string verb;
    std::string path;    // request target as the caller gave it
    DWORD flags = 0;     // INTERNET_FLAG_*
    bool async = false;
    std::vector<std::string> headers;  // extra request header lines ("Range: bytes=100-")
};

class HttpTransfer : public std::enable_shared_from_this<HttpTransfer> {
public:
    // (status, information, length); called on the worker thread. `abandon`
    // turns true when the request is being closed.
    using Notifier = std::function<void(DWORD, LPVOID, DWORD, const std::atomic<bool>*)>;

    HttpTransfer(TransferPlan plan, Notifier notify);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Starts the worker. Asynchronous: returns ERROR_IO_PENDING at once and
    // completes with INTERNET_STATUS_REQUEST_COMPLETE. Synchronous: waits
    // for the response headers and returns 0 or the error.
    DWORD Send();
    // Copies up to `size` body bytes. Returns 0 with *read set (0 at the end
    // of the body), an error, or ERROR_IO_PENDING: the worker then fills the
    // buffer, sets out->dwBufferLength and completes the request. In
    // asynchronous mode a failed transfer's error always comes through the
    // completion, also when the failure came before the call.
    DWORD Read(LPINTERNET_BUFFERSA out);
    // The response's status code (0 while no response headers came), status
    // text and headers of the final response.
    bool HeadersKnown();
    int StatusCode();
    std::string StatusText();
    std::string RawHeaders();
    // The `index`th value (from 0) of header `name`, compared without case;
    // nullopt when there are not that many. Callers walk the values one index
    // at a time, so this copies only the one asked for.
    std::optional<std::string> HeaderValue(const std::string& name, size_t index);
    // Stops the transfer; a pending operation ends with 12030. Returns once
    // the worker can call nothing any more (unless called on the worker).
    void Abort();
    // Ends the transfer with 12017 unless it has finished (any thread, no wait);
    // true when it was still under way.
    bool Cancel();

    // libcurl's header and body callbacks (worker thread).
    size_t OnHeaderThunk(const char* data, size_t length);
    size_t OnBodyThunk(const char* data, size_t length);

private:
    struct Hop;
    // The network in memory (test seam): the answerer and what is still to
    // arrive of the current answer.
    struct Canned {
        CeSeamHttpAnswerer answerer = nullptr;
        void* context = nullptr;
        std::deque<std::string> pieces;
        DWORD error = 0;
        bool endWithBody = false;
    };

    void Run();
    // False when the device is offline and `server` (or the proxy) is not
    // on its host table.
    bool Reachable(const std::string& server) const;
    // Empties the response record for a new hop.
    void BeginHop();
    // Runs one request; true with *location set when it answered a redirect to follow.
    bool RunHop(const std::string& server, INTERNET_PORT port, const std::string& path, std::string* location);
    // RunHop with the answer of the network in memory (canned_transfer.cpp).
    bool RunCannedHop(const std::string& server, INTERNET_PORT port, const std::string& path, std::string* location);
    // The next piece of the canned body, or its end, arrives (lock not held).
    void ArriveCanned();
    // After a hop's answer: true with *location when it is a redirect to
    // follow; an answer whose head never ended fails the transfer (lock held).
    bool SettleHop(std::string* location);
    // Where a redirect leads; false (failed) when it cannot be followed.
    bool NextHop(const std::string& location, std::string* server, INTERNET_PORT* port, std::string* path);
    // Announces arrivals and completes the send and a pending read (worker, lock not held).
    void Deliver();
    void Fail(DWORD error);
    // Completes a read that found the transfer failed with `error` (lock not held).
    void CompleteFailedRead(DWORD error);
    // Moves up to `room` buffered body bytes to `buffer` (lock held).
    DWORD TakeBody(LPVOID buffer, DWORD room);

    const TransferPlan plan_;
    const Notifier notify_;
    void* multi_ = nullptr;  // CURLM*, for the transfer's life (wakeups come from any thread)
    Canned canned_;          // answerer null: the wire
    std::thread worker_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> cancelled_{false};

    std::mutex lock_;  // guards everything below but the worker-only fields
    std::condition_variable changed_;
    bool started_ = false;
    bool headersDone_ = false;     // the final response's headers are in
    bool finished_ = false;        // nothing more will arrive; error_ tells why
    DWORD error_ = 0;
    bool sendAnnounced_ = false;
    std::string body_;             // received, not yet read from bodyRead_ on
    size_t bodyRead_ = 0;
    std::vector<DWORD> arrivals_;  // byte counts not yet announced
    bool paused_ = false;          // libcurl holds data until the reader catches up
    LPINTERNET_BUFFERSA pendingRead_ = nullptr;
    int status_ = 0;
    std::string statusText_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string rawHeaders_;
    bool followThis_ = false;      // this response is a redirect being followed
    std::string location_;

    // Worker only.
    int redirects_ = 0;
    size_t progress_ = 0;          // header lines and body pieces seen
};

// The request target as it goes on the wire: bytes that may not stand in a
// request line (controls, blanks, non-ASCII) are percent-encoded, so that no
// path can add a header or a second request.
std::string WireTarget(const std::string& path);

// The WinInet error for a libcurl result.
DWORD WinInetErrorOfCurl(int curlCode);

}  // namespace ce::inet
