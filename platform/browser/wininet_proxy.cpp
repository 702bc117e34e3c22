// The loopback proxy of the browser window: each request the engine sends
// is fetched with the device's WinInet (synchronous mode) over the
// connection and proxy the Connection Manager hands out, and the answer is
// passed back as it arrives. Redirects are passed back too, so that the
// engine sees each hop as a navigation of its own.
#include "wininet_proxy.h"

#include <ce/connmgr.h>
#include <ce/connmgr_proxy.h>
#include <ce/windows.h>
#include <ce/wininet.h>
#include <ce_internal/text.h>

#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr DWORD kConnectWaitMs = 15000;
constexpr size_t kReadPiece = 64 * 1024;
constexpr const wchar_t* kAgent = L"Mozilla/4.0 (compatible; MSIE 6.0; Windows CE; IEMobile 6.12)";

// The parts of an absolute http address that WinInet asks for.
struct HttpTarget {
    std::string host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    std::string path;  // from the first "/", query included
};

// Splits "http://HOST[:PORT]/PATH?QUERY"; false for anything else.
bool SplitHttpTarget(const std::string& address, HttpTarget& target) {
    constexpr std::string_view scheme = "http://";
    if (address.size() <= scheme.size() || strncasecmp(address.c_str(), scheme.data(), scheme.size()) != 0)
        return false;
    size_t start = scheme.size();
    size_t end = address.find_first_of("/?#", start);
    std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    size_t colon = authority.rfind(':');
    if (authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        target.host = authority.substr(1, close - 1);
        colon = authority.size() > close + 1 && authority[close + 1] == ':' ? close + 1 : std::string::npos;
    } else {
        target.host = authority.substr(0, colon);
    }
    if (colon != std::string::npos) {
        std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned long port = std::stoul(digits);
        if (port == 0 || port > 65535) return false;
        target.port = static_cast<INTERNET_PORT>(port);
    }
    target.path = end == std::string::npos ? "/" : address.substr(end);
    if (target.path.front() != '/') target.path.insert(0, "/");
    target.path = target.path.substr(0, target.path.find('#'));
    return !target.host.empty();
}

}  // namespace

// The WinInet sessions of requests being served. Stopping closes them, so that
// a read blocked on a server that stopped sending ends (closing wakes it) and
// does not hold up the browser's exit; no session opens after that.
class WinInetProxy::InFlight {
public:
    // False when the proxy is stopping: the caller closes the session itself.
    bool Add(HINTERNET session) {
        std::lock_guard lock(lock_);
        if (stopping_) return false;
        sessions_.insert(session);
        return true;
    }
    void Remove(HINTERNET session) {
        std::lock_guard lock(lock_);
        sessions_.erase(session);
    }
    void CloseAll() {
        std::lock_guard lock(lock_);
        stopping_ = true;
        // Handles are never reused, so the request's own close of the same
        // session later fails harmlessly.
        for (HINTERNET session : sessions_) InternetCloseHandle(session);
        sessions_.clear();
    }

private:
    std::mutex lock_;
    std::set<HINTERNET> sessions_;
    bool stopping_ = false;
};

namespace {

// One request on its way through WinInet; the handles close with it.
struct Upstream {
    explicit Upstream(WinInetProxy::InFlight& flights) : inFlight(flights) {}

    WinInetProxy::InFlight& inFlight;
    HANDLE connection = nullptr;
    HINTERNET session = nullptr;
    HINTERNET server = nullptr;
    HINTERNET request = nullptr;
    DWORD error = 0;

    ~Upstream() {
        if (session) inFlight.Remove(session);
        if (request) InternetCloseHandle(request);
        if (server) InternetCloseHandle(server);
        if (session) InternetCloseHandle(session);
        if (connection) ConnMgrReleaseConnection(connection, 1);
    }

    // The Connection Manager's proxy for the address ("host:port"), or "".
    std::wstring OpenConnection(const std::wstring& address) {
        CONNMGR_CONNECTIONINFO info{};
        info.cbSize = sizeof info;
        info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
        info.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
        info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
        DWORD index = 0, status = 0;
        if (ConnMgrMapURL(address.c_str(), &info.guidDestNet, &index) != S_OK) return {};
        if (ConnMgrEstablishConnectionSync(&info, &connection, kConnectWaitMs, &status) != S_OK) {
            connection = nullptr;
            return {};
        }
        PROXY_CONFIG proxy{};
        if (ConnMgrProviderMessage(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                   reinterpret_cast<PBYTE>(&proxy), sizeof proxy) != S_OK)
            return {};
        proxy.szProxyServer[CMPROXY_PROXYSERVER_LENGTH - 1] = L'\0';
        return proxy.szProxyServer;
    }

    // Sends the request; false with `error` set when no answer came.
    bool Send(const std::string& method, const std::string& address, const HttpTarget& target) {
        std::wstring proxy = OpenConnection(ce::FromUtf8(address));
        session = InternetOpenW(kAgent, proxy.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                                proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0);
        if (session && !inFlight.Add(session)) {
            InternetCloseHandle(session);
            session = nullptr;
            SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        }
        if (session)
            server = InternetConnectW(session, ce::FromUtf8(target.host).c_str(), target.port, nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP, 0, 0);
        if (server)
            request = HttpOpenRequestW(server, ce::FromUtf8(method).c_str(), ce::FromUtf8(target.path).c_str(),
                                       nullptr, nullptr, nullptr,
                                       INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                                           INTERNET_FLAG_NO_CACHE_WRITE,
                                       0);
        if (!request || !HttpSendRequestW(request, nullptr, 0, nullptr, 0)) {
            error = GetLastError();
            return false;
        }
        return true;
    }

    std::string Query(DWORD level) const {
        char buffer[16384];
        DWORD length = sizeof buffer;
        if (!HttpQueryInfoA(request, level, buffer, &length, nullptr)) return {};
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    }

    DWORD Status() const {
        DWORD status = 0, length = sizeof status;
        return HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)
                   ? status
                   : 0;
    }

    // Reads the next piece of the body into `piece`; false on a read error.
    bool Read(std::string& piece) {
        piece.resize(kReadPiece);
        INTERNET_BUFFERSA buffers{};
        buffers.dwStructSize = sizeof buffers;
        buffers.lpvBuffer = piece.data();
        buffers.dwBufferLength = static_cast<DWORD>(piece.size());
        if (!InternetReadFileExA(request, &buffers, IRF_SYNC, 0)) {
            error = GetLastError();
            return false;
        }
        piece.resize(buffers.dwBufferLength);
        return true;
    }
};

// Headers that describe one hop of the connection, not the answer.
bool IsHopHeader(const std::string& name) {
    static const char* const hop[] = {"connection", "keep-alive", "transfer-encoding", "content-length",
                                      "content-type", "proxy-connection", "proxy-authenticate", "upgrade", "te"};
    for (const char* h : hop)
        if (strcasecmp(name.c_str(), h) == 0) return true;
    return false;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The page the engine shows when the device's network gave no answer.
void AnswerFailure(httplib::Response& res, int status, const std::string& address, const std::string& why) {
    res.status = status;
    res.set_content("<html><head><title>Cannot open page</title></head><body><h3>Cannot open page</h3><p>" +
                        HtmlEscape(address) + "</p><p>" + why +
                        "</p></body></html>",
                    "text/html; charset=utf-8");
}

void Serve(WinInetProxy::InFlight& inFlight, const httplib::Request& req, httplib::Response& res) {
    HttpTarget target;
    if (req.method != "GET" && req.method != "HEAD") {
        AnswerFailure(res, 501, req.target, "The device's browser sends only GET and HEAD requests.");
        return;
    }
    if (!SplitHttpTarget(req.target, target)) {
        AnswerFailure(res, 400, req.target, "Only http addresses can be opened.");
        return;
    }
    auto upstream = std::make_shared<Upstream>(inFlight);
    if (!upstream->Send(req.method, req.target, target)) {
        char why[64];
        std::snprintf(why, sizeof why, "The network answered with error %lu.", static_cast<unsigned long>(upstream->error));
        AnswerFailure(res, 502, req.target, why);
        return;
    }
    res.status = static_cast<int>(upstream->Status());
    std::string raw = upstream->Query(HTTP_QUERY_RAW_HEADERS_CRLF);
    size_t lineStart = raw.find("\r\n");  // past the status line
    while (lineStart != std::string::npos && lineStart + 2 < raw.size()) {
        size_t lineEnd = raw.find("\r\n", lineStart + 2);
        std::string line = raw.substr(lineStart + 2, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart - 2);
        lineStart = lineEnd;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(line.find_first_not_of(" \t", colon + 1) == std::string::npos
                                            ? line.size()
                                            : line.find_first_not_of(" \t", colon + 1));
        if (!IsHopHeader(name)) res.set_header(name.c_str(), value);
    }
    std::string type = upstream->Query(HTTP_QUERY_CONTENT_TYPE);
    if (type.empty()) type = "application/octet-stream";
    if (req.method == "HEAD" || res.status == 204 || res.status == 304) return;
    std::string lengthText = upstream->Query(HTTP_QUERY_CONTENT_LENGTH);
    auto provider = [upstream](size_t, httplib::DataSink& sink) {
        std::string piece;
        if (!upstream->Read(piece)) return false;
        if (piece.empty()) {
            sink.done();
            return true;
        }
        return sink.write(piece.data(), piece.size());
    };
    if (!lengthText.empty() && lengthText.find_first_not_of("0123456789") == std::string::npos &&
        lengthText.size() < 19) {
        size_t length = std::stoull(lengthText);
        res.set_content_provider(length, type, [upstream](size_t, size_t, httplib::DataSink& sink) {
            std::string piece;
            if (!upstream->Read(piece) || piece.empty()) return false;
            return sink.write(piece.data(), piece.size());
        });
    } else {
        res.set_chunked_content_provider(type, provider);
    }
}

}  // namespace

WinInetProxy::WinInetProxy() = default;

WinInetProxy::~WinInetProxy() {
    Stop();
}

bool WinInetProxy::Start() {
    inFlight_ = std::make_unique<InFlight>();
    server_ = std::make_unique<httplib::Server>();
    server_->set_pre_routing_handler([flights = inFlight_.get()](const httplib::Request& req, httplib::Response& res) {
        Serve(*flights, req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // The engine keeps its connections open; a short idle time lets Stop end soon.
    server_->set_keep_alive_timeout(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        server_.reset();
        return false;
    }
    listener_ = std::make_unique<std::thread>([server = server_.get()] { server->listen_after_bind(); });
    return true;
}

std::string WinInetProxy::Address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void WinInetProxy::Stop() {
    if (!server_) return;
    server_->stop();
    inFlight_->CloseAll();
    if (listener_ && listener_->joinable()) listener_->join();
    listener_.reset();
    server_.reset();
    inFlight_.reset();
}
