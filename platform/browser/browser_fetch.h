// The browser's web access: fetches an http address through the device's
// network as the window form's page engine and the helpers do.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class OpenRequests;

struct FetchResult {
    bool ok = false;
    std::string error;        // what went wrong when !ok
    long status = 0;          // the final answer's HTTP status
    std::string contentType;  // its Content-Type
    uint64_t bytes = 0;       // body bytes taken
};

// How far a fetch has come; `total` is 0 while the size is unknown.
struct FetchProgress {
    std::string host;  // the host of the hop being fetched
    uint64_t received = 0;
    uint64_t total = 0;
    double seconds = 0;  // since the fetch began
};

// Where the body of the final answer goes, piece by piece as it arrives.
class BodySink {
public:
    virtual ~BodySink() = default;
    // The final answer's head (`length` 0: not given); false, with the
    // reason in *why, when its body is not wanted.
    virtual bool Begin(long status, const std::string& contentType, uint64_t length, std::string* why) = 0;
    // False, with the reason in *why, when the piece cannot be kept.
    virtual bool Take(std::string_view piece, std::string* why) = 0;
};

// What a fetch tells while it runs and how it is stopped: `progress` is
// called from the fetching thread about every few hundred milliseconds; a
// set `stop` ends the fetch with the error "stopped" (its request is one of
// `requests`, whose StopAll ends a read that waits).
struct FetchControl {
    std::function<void(const FetchProgress&)> progress;
    const std::atomic<bool>* stop = nullptr;
    OpenRequests* requests = nullptr;
};

// Fetches an http address over the device's network (Connection Manager,
// proxy, host table, offline setting), following redirects; the final
// answer's body goes to `sink`. A body shorter than its Content-Length or
// cut off is an error.
FetchResult FetchAddress(const std::string& address, BodySink& sink, const FetchControl& control = {});

// `link` (absolute or relative) resolved against the page at `base`; "" when
// it makes no address.
std::string ResolveAddress(const std::string& base, const std::string& link);

// True for an HTML page ("text/html", any parameters, any letter case).
bool IsHtml(const std::string& contentType);

// A safe file name for a download of `address`: its last path segment with
// every character but letters, digits, ".", "-" and "_" replaced by "_",
// leading dots dropped, at most 64 characters; "download" when nothing is left.
std::string DownloadFileName(const std::string& address);
