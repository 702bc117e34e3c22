// A small HTTP server for tests, answering on 127.0.0.1. Its names follow the
// HTTP library it wraps, which only loopback_http.cpp includes: that header
// costs every file that includes it seconds of compiling.
#pragma once
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace loopback {

struct Request {
    std::string method;
    std::string target;  // path and query, as sent
    std::string path;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> params;  // of the query

    // The first value of a header (name without regard to case), or "".
    std::string get_header_value(const std::string& name) const;
    bool has_param(const std::string& name) const;
    std::string get_param_value(const std::string& name) const;
};

// Where a chunked body goes, piece by piece.
class DataSink {
public:
    virtual ~DataSink() = default;
    virtual bool write(const char* data, size_t length) = 0;
    virtual void done() = 0;
    // False once the client has gone: a provider that stalls on purpose stops then.
    virtual bool is_writable() const = 0;
};

// Called for the next piece from `offset`; false drops the connection.
using ContentProvider = std::function<bool(size_t offset, DataSink& sink)>;
// The same for a body of announced length: `length` is what is still owed.
using SizedContentProvider = std::function<bool(size_t offset, size_t length, DataSink& sink)>;

struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    ContentProvider provider;  // set: the body goes out chunked, without a length
    SizedContentProvider sizedProvider;  // set: the body goes out in pieces, its length announced
    size_t announcedLength = 0;

    void set_header(const std::string& name, const std::string& value);
    void set_content(const std::string& content, const std::string& type);
    void set_redirect(const std::string& location, int code = 302);
    void set_chunked_content_provider(const std::string& type, ContentProvider contentProvider);
    void set_content_provider(size_t length, const std::string& type, SizedContentProvider contentProvider);
};

class Server {
public:
    enum class HandlerResponse { Handled, Unhandled };
    using Handler = std::function<void(const Request&, Response&)>;
    // Sees every request before the routes; Handled answers it.
    using PreRoutingHandler = std::function<HandlerResponse(const Request&, Response&)>;

    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // `pattern` is a regular expression the whole path must match.
    Server& Get(const std::string& pattern, Handler handler);
    Server& Post(const std::string& pattern, Handler handler);
    Server& set_pre_routing_handler(PreRoutingHandler handler);
    // Connections answered at once (the library's default: one per core);
    // a test that holds many open sets more.
    Server& set_thread_pool_size(size_t threads);
    // How long a send may wait on a client that does not read.
    Server& set_write_timeout(time_t seconds, time_t microseconds = 0);

    int bind_to_any_port(const std::string& host);
    bool bind_to_port(const std::string& host, int port);
    // Answers until stop(); call on a thread of its own.
    bool listen_after_bind();
    bool is_running() const;
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace loopback
