// The browser's web access: fetches an address over HTTP (host names found
// in the device's host table go to their loopback address; port 80 is
// assumed), following redirects.
#pragma once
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

FetchResult FetchAddress(const std::string& address);

// True for an HTML page ("text/html", any parameters, any letter case).
bool IsHtml(const std::string& contentType);

// A safe file name for a download of `address`: its last path segment with
// every character but letters, digits, ".", "-" and "_" replaced by "_",
// leading dots dropped, at most 64 characters; "download" when nothing is left.
std::string DownloadFileName(const std::string& address);
