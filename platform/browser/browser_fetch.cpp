// The browser's HTTP fetch: one device request per hop, redirects followed
// here so that relative links of the page resolve against where it came from.
#include "browser_fetch.h"

#include "device_request.h"

#include <ce_internal/hosts.h>
#include <ce_internal/http_address.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

namespace {

// Counts the redirects followed, not the requests made. The loop in FetchAddress runs for hops 0
// to 10, so up to 11 requests go out, and a redirect in the 11th answer ends in "too many
// redirects".
constexpr int kMaxRedirects = 10;
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
// Owns a string that libcurl allocated, so every return path frees it with curl_free. In
// ResolveAddress the text is copied into the returned string before this destructor runs.
struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

// Other 3xx codes, such as 300 and 304, are final answers whose body goes to the sink.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A Content-Length header as a number; 0 when absent or not a number.
uint64_t LengthOf(const std::string& text) {
    // Eighteen digits always fit in 64 bits, so stoull cannot throw. "1234" gives 1234, while "-5"
    // or "12, 12" gives 0, which callers read as an unknown size.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoull(text);
}

// Why a request got no answer, in the words of a failed line.
std::string SendError(const ce::HttpAddress& target, DWORD error) {
    // Both conditions must hold before the host table is blamed. Any other error is told in words,
    // with its number and host.
    if (error == ERROR_INTERNET_NAME_NOT_RESOLVED && !ce::HostReachable(target.host))
        return target.host + " is not on this device's host table (error " + std::to_string(error) + ")";
    return "cannot fetch " + ce::HttpAddressText(target) + ": " + NetworkErrorText(error) + " (error " +
           std::to_string(error) + ", host " + target.host + ")";
}

}  // namespace

std::string ResolveAddress(const std::string& base, const std::string& link) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, link.c_str(), 0) != CURLUE_OK)
        return {};
    CurlText text;
    if (curl_url_get(url.get(), CURLUPART_URL, &text.text, 0) != CURLUE_OK) return {};
    return text.text;
}

FetchResult FetchAddress(const std::string& address, BodySink& sink, const FetchControl& control) {
    FetchResult result;
    OpenRequests ownRequests;
    // Without a shared set the fetch registers its sessions in its own. That set is declared
    // outside the loop because it must outlive each hop's DeviceRequest, whose destructor still
    // uses it.
    OpenRequests& requests = control.requests ? *control.requests : ownRequests;
    auto stopped = [&] { return control.stop && control.stop->load(); };
    const auto start = std::chrono::steady_clock::now();
    std::string current = address;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        auto target = ce::ParseHttpAddress(current);
        if (!target) {
            result.error = "not an http address: " + current;
            return result;
        }
        // One object per hop: its destructor closes the handles on every return and on the
        // continue of a redirect, so a redirect's body is never read.
        DeviceRequest request(requests);
        if (!request.Send("GET", *target)) {
            // StopAll closes the session under a running request, which then fails with some
            // network error. The flag is asked first so that the caller sees "stopped".
            result.error = stopped() ? "stopped" : SendError(*target, request.Error());
            return result;
        }
        result.status = static_cast<long>(request.Status());
        const std::string location = request.Query(HTTP_QUERY_LOCATION);
        // A redirect status without a Location has nowhere to go and is treated as the final
        // answer.
        if (IsRedirect(result.status) && !location.empty()) {
            current = ResolveAddress(ce::HttpAddressText(*target), location);
            if (current.empty()) {
                result.error = "the server sent a redirect to a broken address: " + location;
                return result;
            }
            continue;
        }
        result.contentType = request.Query(HTTP_QUERY_CONTENT_TYPE);
        const uint64_t length = LengthOf(request.Query(HTTP_QUERY_CONTENT_LENGTH));
        // When the sink declines, its reason is already in result.error, and status and
        // contentType stay filled for the caller.
        if (!sink.Begin(result.status, result.contentType, length, &result.error)) return result;
        FetchProgress progress{target->host, 0, length, 0};
        // Progress is timed from the start of the whole fetch, so redirects and connecting count
        // in its seconds, and a first piece arriving after 250 ms is reported at once.
        auto told = start;
        for (std::string piece;;) {
            if (stopped()) {
                result.error = "stopped";
                return result;
            }
            if (!request.Read(piece)) {
                result.error = stopped() ? "stopped"
                                         : "the answer was cut after " + std::to_string(result.bytes) + " bytes: " +
                                               NetworkErrorText(request.Error()) + " (error " +
                                               std::to_string(request.Error()) + ")";
                return result;
            }
            // Read succeeding with an empty piece is the end of the body.
            if (piece.empty()) break;
            if (!sink.Take(piece, &result.error)) return result;
            result.bytes += piece.size();
            const auto now = std::chrono::steady_clock::now();
            if (control.progress && now - told >= kProgressEvery) {
                told = now;
                progress.received = result.bytes;
                progress.seconds = std::chrono::duration<double>(now - start).count();
                control.progress(progress);
            }
        }
        // A length of 0 means none was given, so there is nothing to compare. Otherwise the count
        // must match exactly.
        if (length != 0 && result.bytes != length) {
            result.error = "the answer ended after " + std::to_string(result.bytes) + " of its " +
                           std::to_string(length) + " bytes";
            return result;
        }
        result.ok = true;
        return result;
    }
    result.error = "too many redirects";
    return result;
}

bool IsHtml(const std::string& contentType) {
    std::string lower = contentType;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // For a text of blanks alone the search returns npos, and the erase empties the string.
    lower.erase(0, lower.find_first_not_of(" \t"));
    return lower.rfind("text/html", 0) == 0;
}

std::string DownloadFileName(const std::string& address) {
    constexpr size_t kMaxName = 64;
    std::string path = address.substr(0, address.find_first_of("?#"));
    size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        size_t pathStart = path.find('/', scheme + 3);
        path = pathStart == std::string::npos ? std::string() : path.substr(pathStart);
    }
    std::string segment = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    std::string name;
    for (unsigned char ch : segment) {
        name += (std::isalnum(ch) || ch == '.' || ch == '-' || ch == '_') ? static_cast<char>(ch) : '_';
    }
    name.erase(0, name.find_first_not_of('.'));
    if (name.size() > kMaxName) name.resize(kMaxName);
    return name.empty() ? "download" : name;
}
