// The loopback proxy of the browser window: each request the engine sends
// is fetched with the device's WinInet (synchronous mode) over the
// connection and proxy the Connection Manager hands out, and the answer is
// passed back as it arrives. Redirects are passed back too, so that the
// engine sees each hop as a navigation of its own.
#include "wininet_proxy.h"

#include "device_request.h"

#include <ce_internal/hosts.h>

#include <httplib.h>

#include <cstdio>
#include <strings.h>
#include <thread>

namespace {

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
// Marked, so that the window does not take it for the page: a navigation
// that failed leaves the page shown, and the history, as they were.
void AnswerFailure(httplib::Response& res, int status, const std::string& address, const std::string& why) {
    res.status = status;
    res.set_header(kFailureHeader, why);
    res.set_content("<html><head><title>Cannot open page</title></head><body><h3>Cannot open page</h3><p>" +
                        HtmlEscape(address) + "</p><p>" + why +
                        "</p></body></html>",
                    "text/html; charset=utf-8");
}

void Serve(OpenRequests& inFlight, const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") {
        AnswerFailure(res, 501, req.target, "The device's browser sends only GET and HEAD requests.");
        return;
    }
    auto target = ce::ParseHttpAddress(req.target);
    if (!target) {
        AnswerFailure(res, 400, req.target, "Only http addresses can be opened.");
        return;
    }
    const std::string shown = ce::HttpAddressText(*target);
    auto upstream = std::make_shared<DeviceRequest>(inFlight);
    if (!upstream->Send(req.method, *target)) {
        char why[200];
        if (!ce::HostReachable(target->host))
            std::snprintf(why, sizeof why, "%s is not on this device's host table (error %lu).", target->host.c_str(),
                          static_cast<unsigned long>(upstream->Error()));
        else
            std::snprintf(why, sizeof why, "The network answered with error %lu: %s.",
                          static_cast<unsigned long>(upstream->Error()), NetworkErrorText(upstream->Error()).c_str());
        AnswerFailure(res, 502, shown, why);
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
    inFlight_ = std::make_unique<OpenRequests>();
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
    inFlight_->StopAll();
    if (listener_ && listener_->joinable()) listener_->join();
    listener_.reset();
    server_.reset();
    inFlight_.reset();
}
