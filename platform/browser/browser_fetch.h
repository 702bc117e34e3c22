// The browser's web access: fetches an address over HTTP (host names found
// in the device's host table go to their loopback address; port 80 is
// assumed), following redirects.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct FetchResult {
    bool ok = false;
    std::string error;        // what went wrong when !ok
    long status = 0;          // the final answer's HTTP status
    std::string contentType;  // its Content-Type
    std::string body;
};

// Largest answer the browser takes in (bytes).
inline constexpr size_t kMaxFetchBytes = 64u * 1024 * 1024;

// How far a fetch has come; `total` is 0 while the size is unknown.
struct FetchProgress {
    std::string host;  // the host of the hop being fetched
    uint64_t received = 0;
    uint64_t total = 0;
    double seconds = 0;  // since the fetch began
};

// What a fetch tells while it runs and how it is stopped: `progress` is
// called from the fetching thread about every few hundred milliseconds; a
// set `stop` ends the fetch with the error "stopped".
struct FetchControl {
    std::function<void(const FetchProgress&)> progress;
    const std::atomic<bool>* stop = nullptr;
};

FetchResult FetchAddress(const std::string& address, const FetchControl& control = {});

// `link` (absolute or relative) resolved against the page at `base`; "" when
// it makes no address.
std::string ResolveAddress(const std::string& base, const std::string& link);

// True for an HTML page ("text/html", any parameters, any letter case).
bool IsHtml(const std::string& contentType);

// A safe file name for a download of `address`: its last path segment with
// every character but letters, digits, ".", "-" and "_" replaced by "_",
// leading dots dropped, at most 64 characters; "download" when nothing is left.
std::string DownloadFileName(const std::string& address);
