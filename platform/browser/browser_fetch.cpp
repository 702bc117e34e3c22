// The browser's HTTP fetch on libcurl: one request per hop, redirects
// followed by hand so that every hop's host goes through the host table.
#include "browser_fetch.h"

#include <ce_internal/hosts.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

namespace {

constexpr int kMaxRedirects = 10;

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

// Collects the body, refusing more than kMaxFetchBytes.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    size_t bytes = size * count;
    if (body->size() + bytes > kMaxFetchBytes) return 0;
    body->append(data, bytes);
    return bytes;
}

// The "HOST:80:ADDRESS:PORT" route of the host table for an http address
// on port 80; empty when the table does not list its host.
std::string HostRoute(const std::string& address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
    CurlText host, port;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK) return {};
    if (curl_url_get(url.get(), CURLUPART_PORT, &port.text, CURLU_DEFAULT_PORT) != CURLUE_OK) return {};
    if (std::string(port.text) != "80") return {};
    auto target = ce::LookupHostTable(host.text);
    if (!target) return {};
    std::string to = target->address.find(':') != std::string::npos ? "[" + target->address + "]" : target->address;
    return std::string(host.text) + ":80:" + to + ":" + std::to_string(target->port);
}

// The host name of an address, "" when it has none.
std::string HostOf(const std::string& address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    CurlText host;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK)
        return {};
    return host.text;
}

// The state the transfer callback needs.
struct Watch {
    const FetchControl* control;
    FetchProgress progress;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastTold;
};

int OnTransfer(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* watch = static_cast<Watch*>(user);
    if (watch->control->stop && watch->control->stop->load()) return 1;
    auto now = std::chrono::steady_clock::now();
    if (watch->control->progress && now - watch->lastTold >= std::chrono::milliseconds(250)) {
        watch->lastTold = now;
        watch->progress.received = static_cast<uint64_t>(received);
        watch->progress.total = static_cast<uint64_t>(total);
        watch->progress.seconds = std::chrono::duration<double>(now - watch->start).count();
        watch->control->progress(watch->progress);
    }
    return 0;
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

FetchResult FetchAddress(const std::string& address, const FetchControl& control) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    FetchResult result;
    if (!initialised) {
        result.error = "the web library could not start";
        return result;
    }
    std::string current = address;
    Watch watch{&control, {}, std::chrono::steady_clock::now(), {}};
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) {
            result.error = "out of memory";
            return result;
        }
        std::unique_ptr<curl_slist, SlistDeleter> route;
        std::string via = HostRoute(current);
        if (!via.empty()) route.reset(curl_slist_append(nullptr, via.c_str()));
        result.body.clear();
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, current.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_CONNECT_TO, route.get());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.body);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "iexplore (device browser)");
        watch.progress.host = HostOf(current);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnTransfer);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        char words[CURL_ERROR_SIZE] = "";
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, words);
        CURLcode rc = curl_easy_perform(c);
        if (rc != CURLE_OK) {
            if (rc == CURLE_ABORTED_BY_CALLBACK) result.error = "stopped";
            else if (rc == CURLE_WRITE_ERROR) result.error = "the answer is larger than the browser takes in";
            else
                result.error = "cannot fetch " + current + ": " + (*words ? words : curl_easy_strerror(rc)) +
                               " (curl error " + std::to_string(rc) + ", host " + watch.progress.host + ")";
            return result;
        }
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        char* location = nullptr;
        if (result.status >= 300 && result.status < 400 &&
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            current = location;
            continue;
        }
        char* type = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
        result.contentType = type ? type : "";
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
