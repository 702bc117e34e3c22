// The worker behind one WinInet request: libcurl's multi interface on a
// thread of its own, so that a close can wake and stop it at any moment.
#include "http_transfer.h"

#include <ce/winerror.h>
#include <ce_internal/hosts.h>
#include <ce_internal/http_address.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>
#include <ce_internal/web_activity.h>
#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "internet_object.h"

namespace ce::inet {
namespace {

// A request that shows no progress this long fails with 12002 (scaled by
// the test seam like every other wait).
constexpr DWORD kIdleTimeoutMs = 120000;
// Body bytes held for the reader before the transfer is paused.
constexpr size_t kMaxBuffered = 256 * 1024;
// Automatic redirects followed before a redirect answer is handed over as it is.
constexpr int kMaxRedirects = 20;

// Other 3xx answers, such as 304, are no redirects here and go to the caller as the response.
bool IsRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header names compare without regard to case, so "content-length" from a server matches
// "Content-Length". The cast to unsigned char is needed because tolower is undefined for negative
// values.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// inet_pton takes the bare address, so "::1" passes while "[::1]" and "::1:80x" do not.
bool IsIpv6Literal(const std::string& host) {
    in6_addr address{};
    return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// A host name or IPv6 address that can stand in a URL; anything else could
// change what the URL means (user info, port, path) and is not resolvable anyway.
bool IsPlainHostName(const std::string& host) {
    if (host.empty() || host.size() > 255) return false;
    // The colons of an IPv6 address would fail the character test, hence the separate check.
    // Dotted IPv4 addresses pass as ordinary names.
    return IsIpv6Literal(host) || std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

// "example.com" with port 8080 gives "example.com:8080", with port 80 just "example.com"; "::1"
// gets brackets so that its colons are not read as a port separator.
std::string Authority(const std::string& host, INTERNET_PORT port) {
    const std::string name = IsIpv6Literal(host) ? "[" + host + "]" : host;
    return port == INTERNET_DEFAULT_HTTP_PORT ? name : name + ":" + std::to_string(port);
}

// The transfers of the process that have been sent, for CancelAllRequests.
std::mutex& LiveLock() { return ProcessWide<struct LiveLockTag, std::mutex>(); }
// Weak pointers, so the list does not keep a transfer alive. Hold LiveLock while using it.
std::vector<std::weak_ptr<HttpTransfer>>& Live() {
    return ProcessWide<struct LiveTag, std::vector<std::weak_ptr<HttpTransfer>>>();
}

size_t HeaderThunk(char* data, size_t size, size_t count, void* self);
size_t BodyThunk(char* data, size_t size, size_t count, void* self);

}  // namespace

// The curl handle of one hop, cleaned up on every path.
struct HttpTransfer::Hop {
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    curl_slist* connectTo = nullptr;
    ~Hop() {
        // libcurl does not copy these lists, so the easy handle that refers to them goes first.
        // Cleanup accepts null, which covers a failed curl_easy_init.
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        curl_slist_free_all(connectTo);
    }
};

namespace {
// libcurl takes plain functions, so the transfer travels as the user pointer. The result must
// equal the byte count, or libcurl ends the transfer with an error.
size_t HeaderThunk(char* data, size_t size, size_t count, void* self) {
    return static_cast<HttpTransfer*>(self)->OnHeaderThunk(data, size * count);
}
size_t BodyThunk(char* data, size_t size, size_t count, void* self) {
    return static_cast<HttpTransfer*>(self)->OnBodyThunk(data, size * count);
}
}  // namespace

// Translates a failed curl result into the WinInet error that the caller sees. Codes without a
// case of their own become ERROR_INTERNET_INTERNAL_ERROR, and so would CURLE_OK, so call it for
// failures only.
DWORD WinInetErrorOfCurl(int curlCode) {
    switch (curlCode) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_PARTIAL_FILE:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// Escapes blanks, control characters and bytes from 0x7f up: "/a b" becomes "/a%20b" and the byte
// 0xE9 becomes "%E9". A "%" passes unchanged, so a path that is already escaped is not escaped
// twice.
std::string WireTarget(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: with a signed char, bytes above 0x7f would be negative and c >> 4
    // would index outside hex.
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? "/" : out;
}

HttpTransfer::HttpTransfer(TransferPlan plan, Notifier notify) : plan_(std::move(plan)), notify_(std::move(notify)) {
    // This choice holds for the transfer's whole life: with an answerer set, Send runs the
    // exchange on the calling thread and no worker is started.
    canned_.answerer = CeSeamHttpAnswererOf(&canned_.context);
    // The network in memory needs no libcurl.
    if (!canned_.answerer) multi_ = curl_multi_init();
}

// The worker holds a shared_ptr to the transfer, so this runs either after the worker has let go
// or on the worker thread itself. The multi handle goes last, once nothing can use it.
HttpTransfer::~HttpTransfer() {
    Abort();
    if (worker_.joinable()) worker_.detach();  // only when the worker itself let go last
    curl_multi_cleanup(multi_);
}

// Starts the transfer, once per object. A synchronous caller gets 0 when the headers are in, or
// the error; an async caller gets ERROR_IO_PENDING and hears the outcome from Deliver.
DWORD HttpTransfer::Send() {
    {
        std::lock_guard lock(lock_);
        if (started_) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
        started_ = true;
    }
    if (canned_.answerer) {
        // Run ends with Deliver, so an async caller's callbacks can arrive before this call has
        // returned ERROR_IO_PENDING.
        Run();
        std::lock_guard lock(lock_);
        return plan_.async ? ERROR_IO_PENDING : headersDone_ ? 0 : error_;
    }
    {
        std::lock_guard hold(LiveLock());
        auto& live = Live();
        // Each send drops the entries of transfers that are gone, which keeps the list from
        // growing for the life of the process.
        live.erase(std::remove_if(live.begin(), live.end(), [](const auto& t) { return t.expired(); }), live.end());
        live.push_back(weak_from_this());
    }
    // The captured shared_ptr keeps the transfer alive while Run works, even if the request drops
    // its own reference.
    worker_ = std::thread([self = shared_from_this()] { self->Run(); });
    if (plan_.async) return ERROR_IO_PENDING;
    std::unique_lock lock(lock_);
    // Finishing without headers means failure. Once headers are in the send has succeeded, and a
    // later break in the body is reported by Read.
    changed_.wait(lock, [this] { return headersDone_ || finished_; });
    return headersDone_ ? 0 : error_;
}

// Hands out buffered body bytes, waits for more, or reports the end as success with a length of 0.
// An async read that finds nothing buffered is parked in pendingRead_ for Deliver to complete.
DWORD HttpTransfer::Read(LPINTERNET_BUFFERSA out) {
    std::unique_lock lock(lock_);
    if (!headersDone_) return finished_ ? error_ : ERROR_INTERNET_INCORRECT_HANDLE_STATE;
    // There is room for one parked read; a second one would overwrite the first caller's pointer.
    if (pendingRead_) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
    for (;;) {
        // Buffered bytes come before the finished check, so data that arrived ahead of a failure
        // is still handed out before the error.
        if (bodyRead_ < body_.size()) {
            out->dwBufferLength = TakeBody(out->lpvBuffer, out->dwBufferLength);
            return 0;
        }
        if (finished_) {
            if (error_ && plan_.async) {
                // A read that meets a failed transfer completes with the
                // error, as one pending at the failure does: the caller sees
                // a cut body the same way whenever the connection broke.
                out->dwBufferLength = 0;
                const DWORD error = error_;
                // lock_ is released first because the callback may call back into this transfer,
                // whose methods take the same lock.
                lock.unlock();
                CompleteFailedRead(error);
                return ERROR_IO_PENDING;
            }
            if (error_) return error_;
            out->dwBufferLength = 0;
            return 0;
        }
        if (plan_.async) {
            pendingRead_ = out;
            if (canned_.answerer) {
                // ArriveCanned and Deliver run without the lock; Deliver takes it itself and then
                // completes the read just parked.
                lock.unlock();
                ArriveCanned();
                Deliver();
            }
            return ERROR_IO_PENDING;
        }
        if (canned_.answerer) {
            lock.unlock();
            ArriveCanned();
            lock.lock();
            continue;
        }
        // No predicate is needed: the loop checks buffer and finish again after a wakeup, spurious
        // or not.
        changed_.wait(lock);
    }
}

// Call with lock_ held. Copies up to `room` bytes and moves bodyRead_ on instead of shifting the
// buffer: with 10 bytes held, reads of 4 give 4, 4 and 2, and the last one empties the buffer.
DWORD HttpTransfer::TakeBody(LPVOID buffer, DWORD room) {
    size_t count = std::min<size_t>(room, body_.size() - bodyRead_);
    std::memcpy(buffer, body_.data() + bodyRead_, count);
    bodyRead_ += count;
    if (bodyRead_ == body_.size()) {
        body_.clear();
        bodyRead_ = 0;
    }
    // The worker is only woken here; it does the unpausing itself, because an easy handle must not
    // be used from two threads at once. Resuming below 131072 bytes, half the limit, avoids a
    // pause and resume around each small read.
    if (paused_ && body_.size() - bodyRead_ < kMaxBuffered / 2) curl_multi_wakeup(multi_);
    return static_cast<DWORD>(count);
}

// Reports a failed read through the callback, from a short-lived thread. Call it without lock_
// held.
void HttpTransfer::CompleteFailedRead(DWORD error) {
    // Callbacks run only on the platform's threads.
    std::thread completer([this, error] {
        MarkPlatformThread();
        INTERNET_ASYNC_RESULT result{FALSE, error};
        notify_(INTERNET_STATUS_REQUEST_COMPLETE, &result, sizeof(result), &abort_);
    });
    // The join keeps `this` alive for the lambda, and means the callback is over before Read
    // returns.
    completer.join();
}

// Stays true when the body fails later, so status and headers can still be queried after a broken
// download.
bool HttpTransfer::HeadersKnown() {
    std::lock_guard lock(lock_);
    return headersDone_;
}

// Reads 0 until a hop's status line has arrived, as BeginHop resets it; HttpQueryInfoA asks
// HeadersKnown first.
int HttpTransfer::StatusCode() {
    std::lock_guard lock(lock_);
    return status_;
}

std::string HttpTransfer::StatusText() {
    std::lock_guard lock(lock_);
    return statusText_;
}

// Returns a copy made under the lock, as the worker may still append to the stored text.
std::string HttpTransfer::RawHeaders() {
    std::lock_guard lock(lock_);
    return rawHeaders_;
}

std::optional<std::string> HttpTransfer::HeaderValue(const std::string& name, size_t index) {
    std::lock_guard lock(lock_);
    for (const auto& [key, value] : headers_) {
        // The index counts down on matching names only, since && skips the decrement otherwise.
        // With index 1 the first match lowers it to 0 and the second is returned.
        if (EqualsNoCase(key, name) && index-- == 0) return value;
    }
    return std::nullopt;
}

// Stops the transfer and waits for the worker to end. The flag is set before the wakeup, so a
// worker leaving curl_multi_poll sees it on its next pass.
void HttpTransfer::Abort() {
    abort_ = true;
    curl_multi_wakeup(multi_);
    {
        std::lock_guard lock(lock_);
        changed_.notify_all();
    }
    // A thread cannot join itself, so a call from the worker, for instance inside a callback,
    // returns while Run is still unwinding.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

// With a proxy both names must be reachable: the server's and the proxy's own. A proxy setting
// that does not parse as an address counts as unreachable.
bool HttpTransfer::Reachable(const std::string& server) const {
    if (!HostReachable(server)) return false;
    if (plan_.proxy.empty()) return true;
    auto proxy = ParseHttpAddress("http://" + plan_.proxy);
    return proxy && HostReachable(proxy->host);
}

// Unlike Abort, this does not wait: the worker notices the flag, fails with
// ERROR_INTERNET_OPERATION_CANCELLED and reports that in the usual way. Returns true once at most,
// and false for a finished transfer.
bool HttpTransfer::Cancel() {
    {
        std::lock_guard lock(lock_);
        if (finished_ || cancelled_) return false;
        cancelled_ = true;
    }
    curl_multi_wakeup(multi_);
    return true;
}

int CancelAllRequests() {
    std::vector<std::shared_ptr<HttpTransfer>> transfers;
    {
        // Strong references are collected under the lock and used after it. Cancel then takes its
        // own lock without nesting, and the transfers cannot vanish in between.
        std::lock_guard hold(LiveLock());
        for (const auto& weak : Live())
            if (auto transfer = weak.lock()) transfers.push_back(std::move(transfer));
    }
    int cancelled = 0;
    for (const auto& transfer : transfers) cancelled += transfer->Cancel() ? 1 : 0;
    return cancelled;
}

// Follows the request from hop to hop until a response is handed over or something fails, then
// delivers what is left. It is the worker's body, or runs inside Send when an answerer is set.
void HttpTransfer::Run() {
    MarkPlatformThread();
    std::string server = plan_.server;
    INTERNET_PORT port = plan_.port;
    std::string path = plan_.path;
    for (;;) {
        std::string location;
        // An offline device looks up no name its host table does not give.
        if (!IsPlainHostName(server) || (!canned_.answerer && !Reachable(server))) {
            Fail(ERROR_INTERNET_NAME_NOT_RESOLVED);
            break;
        }
        // Server, port and path change with each redirect, so the name check above is repeated for
        // every hop before the old hop's answer is cleared.
        BeginHop();
        const bool redirected = canned_.answerer ? RunCannedHop(server, port, path, &location)
                                                 : RunHop(server, port, path, &location);
        if (!redirected) break;
        if (!NextHop(location, &server, &port, &path)) break;
    }
    // RunHop returns on an abort without recording an error, so it is recorded here. Fail leaves a
    // transfer that had already finished as it was.
    if (abort_) Fail(ERROR_INTERNET_CONNECTION_ABORTED);
    // The final flush: last arrivals, a send result not yet announced and a parked read are
    // reported here, since no later pass would do it.
    Deliver();
}

// Performs one request and returns true only when its answer is a redirect to follow, with the
// address in `location`. In the other cases the transfer is finished, failed or aborted.
bool HttpTransfer::RunHop(const std::string& server, INTERNET_PORT port, const std::string& path,
                          std::string* location) {
    // Declared before `detach`, so it is destroyed after it: the easy handle leaves the multi
    // handle before it is cleaned up.
    Hop hop;
    if (!hop.easy) {
        Fail(ERROR_INTERNET_OUT_OF_HANDLES);
        return false;
    }
    const std::string authority = Authority(server, port);
    const std::string target = WireTarget(path);
    // The URL carries only the authority. The path goes in as the request target, so libcurl sends
    // it as given and does not tidy up parts such as "/../".
    const std::string url = "http://" + authority + "/";
    const std::string requestTarget =
        plan_.proxy.empty() ? target : "http://" + authority + (target[0] == '/' ? "" : "/") + target;
    CURL* easy = hop.easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, requestTarget.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Keeps libcurl from using signals for timeouts, which does not work reliably in a process
    // with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (!plan_.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, plan_.agent.c_str());
    if (plan_.verb == "HEAD") {
        // As a mere custom verb, HEAD would leave libcurl waiting for a body that does not come.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (!plan_.verb.empty() && plan_.verb != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, plan_.verb.c_str());
    }
    // A header name with nothing after the colon removes libcurl's own Accept header.
    hop.headers = curl_slist_append(hop.headers, "Accept:");
    if (plan_.flags & INTERNET_FLAG_PRAGMA_NOCACHE) hop.headers = curl_slist_append(hop.headers, "Pragma: no-cache");
    if (plan_.flags & INTERNET_FLAG_KEEP_CONNECTION)
        hop.headers = curl_slist_append(hop.headers, "Connection: Keep-Alive");
    for (const std::string& line : plan_.headers) hop.headers = curl_slist_append(hop.headers, line.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, hop.headers);
    // An empty proxy keeps libcurl from taking one from the host's environment.
    const std::string proxy = plan_.proxy.empty() ? "" : "http://" + plan_.proxy;
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    // The host table applies to direct requests on port 80; through a proxy, the proxy makes the
    // connection.
    if (plan_.proxy.empty() && port == INTERNET_DEFAULT_HTTP_PORT) {
        if (auto target = LookupHostTable(server)) {
            std::string address = target->address.find(':') == std::string::npos ? target->address
                                                                                  : "[" + target->address + "]";
            // The rule reads host:port:new host:new port, so "web:80:[::1]:8080" connects to ::1
            // on port 8080. URL and Host header keep the original name.
            std::string rule = server + ":80:" + address + ":" + std::to_string(target->port);
            hop.connectTo = curl_slist_append(hop.connectTo, rule.c_str());
            curl_easy_setopt(easy, CURLOPT_CONNECT_TO, hop.connectTo);
        }
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeaderThunk);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, BodyThunk);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

    curl_multi_add_handle(multi_, easy);
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi_, easy};

    using Clock = std::chrono::steady_clock;
    const auto idleLimit = std::chrono::milliseconds(CeSeamScaleWait(kIdleTimeoutMs));
    auto lastProgress = Clock::now();
    size_t progressSeen = progress_;
    for (;;) {
        int running = 0;
        // The header and body callbacks run inside this call on this thread and take lock_, so it
        // must not be held here.
        curl_multi_perform(multi_, &running);
        bool done = false;
        CURLcode result = CURLE_OK;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg == CURLMSG_DONE) {
                done = true;
                result = message->data.result;
            }
        }
        // The abort check comes before the result, so a closing request ends as aborted even if
        // this pass also completed the transfer.
        if (abort_) return false;
        if (cancelled_) {
            Fail(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        }
        if (done) {
            if (result != CURLE_OK) {
                Fail(WinInetErrorOfCurl(result));
                return false;
            }
            // One lock covers settling and finishing, so a reader cannot see the hop done but the
            // transfer still undecided.
            std::lock_guard lock(lock_);
            if (SettleHop(location)) return true;
            finished_ = true;
            changed_.notify_all();
            return false;
        }
        bool resume = false;
        {
            std::lock_guard lock(lock_);
            if (paused_ && body_.size() - bodyRead_ < kMaxBuffered / 2) {
                paused_ = false;
                resume = true;
            }
        }
        if (resume) {
            // Called outside the lock because libcurl may hand over the held-back bytes through
            // BodyThunk before this returns, and that takes lock_.
            curl_easy_pause(easy, CURLPAUSE_CONT);
            lastProgress = Clock::now();
            continue;
        }
        Deliver();
        bool paused;
        {
            std::lock_guard lock(lock_);
            paused = paused_;
        }
        // Time spent paused counts as progress: the reader is slow then, not the network, and must
        // not cause a timeout.
        if (progress_ != progressSeen || paused) {
            progressSeen = progress_;
            lastProgress = Clock::now();
        }
        auto idle = Clock::now() - lastProgress;
        if (idle >= idleLimit) {
            Fail(ERROR_INTERNET_TIMEOUT);
            return false;
        }
        // The cast rounds down, so one is added: with 0.4 ms left the poll waits 1 ms instead of
        // spinning at 0. A single wait is capped at 1000 ms.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(idleLimit - idle).count() + 1;
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<long long>(wait, 1000)), nullptr);
    }
}

// Clears the previous hop's answer, so a hop that fails early does not show the redirect's status
// or headers. The redirect count is kept.
void HttpTransfer::BeginHop() {
    std::lock_guard lock(lock_);
    status_ = 0;
    statusText_.clear();
    headers_.clear();
    rawHeaders_.clear();
    followThis_ = false;
}

// Decides what a completed hop means; call with lock_ held. True asks for another hop. If no
// complete response head arrived, the transfer fails as an invalid server response.
bool HttpTransfer::SettleHop(std::string* location) {
    if (followThis_) {
        *location = location_;
        return true;
    }
    if (!headersDone_) {
        error_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
        finished_ = true;
        changed_.notify_all();
    }
    return false;
}

// Resolves a Location against the address just requested and stores the result in server, port and
// path. False means the failure is already recorded.
bool HttpTransfer::NextHop(const std::string& location, std::string* server, INTERNET_PORT* port,
                           std::string* path) {
    CURLU* url = curl_url();
    struct Free {
        CURLU* url;
        ~Free() { curl_url_cleanup(url); }
    } free{url};
    std::string base = "http://" + Authority(*server, *port) + "/";
    std::string target = WireTarget(*path);
    // The base already ends in "/", so one is dropped before a path that starts with its own. From
    // "/a/b", a Location of "c" then leads to "/a/c".
    if (target[0] == '/') base.pop_back();
    base += target;
    // Setting a URL on a handle that already holds one resolves a relative address against it.
    // Unknown schemes are let through here so that they get their own error below instead of
    // counting as an invalid URL.
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) !=
            CURLUE_OK) {
        Fail(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    auto part = [url](CURLUPart which, unsigned flags) {
        char* text = nullptr;
        std::string value;
        // A missing part gives an empty string. The text belongs to libcurl and is released with
        // curl_free after the copy.
        if (curl_url_get(url, which, &text, flags) == CURLUE_OK) value = text;
        curl_free(text);
        return value;
    };
    std::string scheme = part(CURLUPART_SCHEME, 0);
    if (scheme == "https") {
        Fail(ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR);
        return false;
    }
    if (scheme != "http") {
        Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    // The joined address is read as every http address of the device is.
    auto next = ParseHttpAddress(part(CURLUPART_URL, 0));
    if (!next) {
        Fail(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    *server = next->host;
    *port = static_cast<INTERNET_PORT>(next->port);
    *path = next->target;
    // Counted once the new address is accepted. With the limit of 20, the twentieth redirect is
    // still followed and the next one goes to the caller as the response.
    ++redirects_;
    return true;
}

// Receives one header line per call. A status line starts a new block, other lines add to it, and
// the empty line decides what the block was.
size_t HttpTransfer::OnHeaderThunk(const char* data, size_t length) {
    ++progress_;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::lock_guard lock(lock_);
    // Starting over drops the headers of an interim answer. In "HTTP/1.1 404 Not Found" the spaces
    // at 8 and 12 give the code 404 and the text "Not Found".
    if (line.rfind("HTTP/", 0) == 0) {
        size_t code = line.find(' ');
        status_ = code == std::string::npos ? 0 : std::atoi(line.c_str() + code + 1);
        size_t text = code == std::string::npos ? std::string::npos : line.find(' ', code + 1);
        statusText_ = text == std::string::npos ? "" : line.substr(text + 1);
        headers_.clear();
        rawHeaders_ = line + "\r\n";
        followThis_ = false;
        return length;
    }
    if (!line.empty()) {
        size_t colon = line.find(':');
        // A line without a colon is kept in the raw headers only.
        if (colon != std::string::npos) {
            size_t value = line.find_first_not_of(" \t", colon + 1);
            headers_.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
        }
        rawHeaders_ += line + "\r\n";
        return length;
    }
    // The end of a header block: an interim answer, a redirect to follow, or
    // the response the caller gets.
    if (headersDone_ || (status_ >= 100 && status_ < 200)) return length;
    rawHeaders_ += "\r\n";
    if (!(plan_.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) && IsRedirectStatus(status_) && redirects_ < kMaxRedirects) {
        for (const auto& [key, value] : headers_) {
            if (EqualsNoCase(key, "Location")) {
                // headersDone_ stays false, so a waiting sender does not notice the redirect.
                // Without a Location header the answer falls through and goes to the caller.
                followThis_ = true;
                location_ = value;
                return length;
            }
        }
    }
    headersDone_ = true;
    changed_.notify_all();
    return length;
}

size_t HttpTransfer::OnBodyThunk(const char* data, size_t length) {
    ++progress_;
    std::lock_guard lock(lock_);
    // A followed redirect's body is reported as consumed but thrown away, so it cannot mix with
    // the final response.
    if (followThis_) return length;
    // The limit is tested before appending, so the buffer may pass it by one chunk. On a pause
    // libcurl keeps this chunk and offers it again later, which is why nothing is stored here.
    if (body_.size() - bodyRead_ >= kMaxBuffered) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    body_.append(data, length);
    // Chunk sizes are noted for Deliver, which reports them once the lock is free.
    arrivals_.push_back(static_cast<DWORD>(length));
    changed_.notify_all();
    return length;
}

// The first outcome stands: a later failure does not replace an earlier error or a completed
// response. Callbacks are left to Deliver.
void HttpTransfer::Fail(DWORD error) {
    std::lock_guard lock(lock_);
    if (finished_) return;
    error_ = error;
    finished_ = true;
    changed_.notify_all();
}

// Turns the state changes into callbacks. What to report is decided under the lock and the
// callbacks run after it, so they may call Read or the query methods.
void HttpTransfer::Deliver() {
    std::vector<DWORD> arrivals;
    bool announceSend = false;
    INTERNET_ASYNC_RESULT sendResult{};
    bool completeRead = false;
    INTERNET_ASYNC_RESULT readResult{};
    bool endOfBody = false;
    {
        std::lock_guard lock(lock_);
        arrivals.swap(arrivals_);
        if (plan_.async && !sendAnnounced_ && (headersDone_ || finished_)) {
            sendAnnounced_ = true;
            announceSend = true;
            // Headers decide the send's result: if they came in, the send succeeded even when the
            // body has failed since.
            sendResult = headersDone_ ? INTERNET_ASYNC_RESULT{TRUE, 0} : INTERNET_ASYNC_RESULT{FALSE, error_};
        }
        if (pendingRead_) {
            // On an abort the parked read completes without touching the caller's buffer.
            if (abort_) {
                readResult = {FALSE, ERROR_INTERNET_CONNECTION_ABORTED};
                completeRead = true;
            } else if (bodyRead_ < body_.size()) {
                pendingRead_->dwBufferLength = TakeBody(pendingRead_->lpvBuffer, pendingRead_->dwBufferLength);
                readResult = {TRUE, 0};
                completeRead = true;
            } else if (finished_) {
                pendingRead_->dwBufferLength = 0;
                readResult = error_ ? INTERNET_ASYNC_RESULT{FALSE, error_} : INTERNET_ASYNC_RESULT{TRUE, 0};
                endOfBody = error_ == 0;
                completeRead = true;
            }
            // Cleared before the callback runs, so the callback can start the next read at once.
            if (completeRead) pendingRead_ = nullptr;
        }
    }
    // Order matters to the caller: received bytes first, then the send's completion, then the
    // read's.
    for (DWORD count : arrivals) notify_(INTERNET_STATUS_RESPONSE_RECEIVED, &count, sizeof(count), &abort_);
    if (announceSend) notify_(INTERNET_STATUS_REQUEST_COMPLETE, &sendResult, sizeof(sendResult), &abort_);
    if (completeRead) {
        // A read that found the end says so first, as the device's last receive does.
        if (endOfBody) {
            DWORD none = 0;
            notify_(INTERNET_STATUS_RESPONSE_RECEIVED, &none, sizeof(none), &abort_);
        }
        notify_(INTERNET_STATUS_REQUEST_COMPLETE, &readResult, sizeof(readResult), &abort_);
    }
}

}  // namespace ce::inet
