/*
 * Puts the cpp-httplib server behind plain request and response structs, so that test handlers
 * never touch the library's types. For a routed request, the lambda from Adapt copies the
 * library's request, runs the handler on a fresh Response and lets ToLibrary carry the answer
 * back; the pre-routing hook does the same, but only for requests it handles. A Response holds its
 * body as text or as one of two providers, and each body setter clears the other forms, so the
 * last call decides. Routes and settings belong before listening, and listening needs a successful
 * bind first.
 */
#include "loopback_http.h"

#include <httplib.h>
#include <strings.h>

namespace loopback {

namespace {

// The first match in list order wins. A missing name and an empty value both give "", so a caller
// that must tell them apart for a parameter asks has_param.
std::string FirstValue(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name,
                       bool anyCase) {
    for (const auto& [key, value] : pairs) {
        if (anyCase ? strcasecmp(key.c_str(), name.c_str()) == 0 : key == name)
            return value;
    }
    return "";
}

Request FromLibrary(const httplib::Request& in) {
    Request out;
    out.method = in.method;
    out.target = in.target;
    out.path = in.path;
    out.body = in.body;
    // The library keeps headers and parameters in multimaps; copying them into pair lists keeps a
    // repeated name as separate entries.
    out.headers.assign(in.headers.begin(), in.headers.end());
    out.params.assign(in.params.begin(), in.params.end());
    return out;
}

// Forwards a chunked body's pieces to the library's sink.
class SinkAdapter : public DataSink {
public:
    // Holds only a reference to the library's sink, so an adapter must not outlive the provider
    // call it was made for.
    explicit SinkAdapter(httplib::DataSink& sink) : sink_(sink) {}
    bool write(const char* data, size_t length) override { return sink_.write(data, length); }
    // Ends a chunked body. A body of announced length ends once that many bytes have gone out.
    void done() override { sink_.done(); }
    bool is_writable() const override { return sink_.is_writable(); }

private:
    httplib::DataSink& sink_;
};

// Looks at the chunked provider first, then the sized one, then the text. With no provider, no
// text and no type, no content is set at all.
void ToLibrary(const Response& in, httplib::Response& out) {
    // A plain 200 is left for the library to settle: it answers a request
    // for a byte range with 206 and the range, and must not call that 200.
    out.status = in.status == 200 ? -1 : in.status;
    for (const auto& [name, value] : in.headers)
        out.set_header(name, value);
    if (in.provider) {
        // The provider is copied into the lambda because the library calls it after the handler
        // has returned, when the Response it came from is gone.
        out.set_chunked_content_provider(in.contentType, [provider = in.provider](size_t offset, httplib::DataSink& sink) {
            SinkAdapter adapter(sink);
            return provider(offset, adapter);
        });
    } else if (in.sizedProvider) {
        out.set_content_provider(in.announcedLength, in.contentType,
                                 [provider = in.sizedProvider](size_t offset, size_t length, httplib::DataSink& sink) {
                                     SinkAdapter adapter(sink);
                                     return provider(offset, length, adapter);
                                 });
    } else if (!in.body.empty() || !in.contentType.empty()) {
        out.set_content(in.body, in.contentType);
    }
}

httplib::Server::Handler Adapt(Server::Handler handler) {
    // Handlers run on the library's pool threads, possibly several at once, so state that a
    // handler captures needs its own locking.
    return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        Response answer;
        handler(FromLibrary(request), answer);
        ToLibrary(answer, response);
    };
}

}  // namespace

std::string Request::get_header_value(const std::string& name) const {
    return FirstValue(headers, name, true);
}

bool Request::has_param(const std::string& name) const {
    for (const auto& param : params) {
        if (param.first == name)
            return true;
    }
    return false;
}

std::string Request::get_param_value(const std::string& name) const {
    return FirstValue(params, name, false);
}

// Appends without replacing: setting the same name twice sends two headers.
void Response::set_header(const std::string& name, const std::string& value) {
    headers.emplace_back(name, value);
}

void Response::set_content(const std::string& content, const std::string& type) {
    body = content;
    contentType = type;
    // Both providers must go, since ToLibrary prefers them to the text and would otherwise send
    // the older body.
    provider = nullptr;
    sizedProvider = nullptr;
}

void Response::set_redirect(const std::string& location, int code) {
    set_header("Location", location);
    status = code;
}

void Response::set_chunked_content_provider(const std::string& type, ContentProvider contentProvider) {
    contentType = type;
    body.clear();
    sizedProvider = nullptr;
    provider = std::move(contentProvider);
}

void Response::set_content_provider(size_t length, const std::string& type, SizedContentProvider contentProvider) {
    contentType = type;
    body.clear();
    provider = nullptr;
    // Goes to the library as the body's full length, so the provider has to be able to supply
    // exactly that many bytes.
    announcedLength = length;
    sizedProvider = std::move(contentProvider);
}

struct Server::Impl {
    httplib::Server server;
};

Server::Server() : impl_(std::make_unique<Impl>()) {
    // A port of its own, never shared with another server (the library's
    // default allows that through SO_REUSEPORT), and each answer sent at
    // once rather than after the delay of a small second write.
    impl_->server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    impl_->server.set_tcp_nodelay(true);
}

// Defaulted here and not in the header, because unique_ptr can delete Impl only where the type is
// complete.
Server::~Server() = default;

Server& Server::Get(const std::string& pattern, Handler handler) {
    impl_->server.Get(pattern, Adapt(std::move(handler)));
    return *this;
}

Server& Server::Post(const std::string& pattern, Handler handler) {
    impl_->server.Post(pattern, Adapt(std::move(handler)));
    return *this;
}

Server& Server::set_pre_routing_handler(PreRoutingHandler handler) {
    impl_->server.set_pre_routing_handler(
        [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
            Response answer;
            // On Unhandled, whatever the handler wrote into its answer is dropped, and the request
            // goes on to the routes.
            if (handler(FromLibrary(request), answer) == HandlerResponse::Unhandled)
                return httplib::Server::HandlerResponse::Unhandled;
            ToLibrary(answer, response);
            return httplib::Server::HandlerResponse::Handled;
        });
    return *this;
}

Server& Server::set_thread_pool_size(size_t threads) {
    // The library calls this factory when listening starts and deletes the pool itself, so a later
    // change does not affect a running server.
    impl_->server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    return *this;
}

Server& Server::set_write_timeout(time_t seconds, time_t microseconds) {
    impl_->server.set_write_timeout(seconds, microseconds);
    return *this;
}

int Server::bind_to_any_port(const std::string& host) {
    // Gives the port the system picked, or a negative number when binding fails.
    return impl_->server.bind_to_any_port(host);
}

bool Server::bind_to_port(const std::string& host, int port) {
    return impl_->server.bind_to_port(host, port);
}

bool Server::listen_after_bind() {
    return impl_->server.listen_after_bind();
}

bool Server::is_running() const {
    return impl_->server.is_running();
}

void Server::stop() {
    impl_->server.stop();
}

}  // namespace loopback
