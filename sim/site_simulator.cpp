/*
 * Answers HTTP requests on loopback from a table of routes keyed by host name and target prefix.
 * Page families enter a function in a process-wide registry as static objects are built; the
 * constructor then runs them on its own Routes, and start() binds a port and runs the server loop
 * on a thread. A GET request passes from the server's handler to Routes::answer, and the Reply
 * that comes back is copied into the response. The request list and the log callback share one
 * mutex, because the server side and the owner both use them. The hosts file holds the bound port,
 * so it has to be written after a successful start().
 */
#include "site_simulator.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "flv_builder.h"

namespace ombrix::sim {

Reply Reply::Html(std::string body) {
    return Text("text/html", std::move(body));
}

Reply Reply::Text(std::string contentType, std::string body) {
    Reply reply;
    reply.contentType = std::move(contentType);
    reply.body = std::move(body);
    return reply;
}

Reply Reply::Redirect(int status, std::string location) {
    Reply reply;
    reply.status = status;
    reply.location = std::move(location);
    reply.body = "<html><body>Moved</body></html>";
    return reply;
}

// Copies the shared clip and sets the flag by which the request handler knows it may put a clip
// from setClips in its place.
Reply Reply::Stream() {
    Reply reply = Text("video/x-flv", SiteSimulator::Flv());
    reply.stream = true;
    return reply;
}

Reply Reply::NotFound() {
    Reply reply;
    reply.status = 404;
    reply.body = "<html><body><h1>Not Found</h1></body></html>";
    return reply;
}

void Routes::add(const std::string& host, const std::string& prefix, Handler handler) {
    routes_.push_back({host, prefix, std::move(handler)});
}

// A stream host is an ordinary route with the prefix "/". As the first match answers, page routes
// on the same host must be added before this call or "/..." targets never reach them.
void Routes::addStreamHost(const std::string& host) {
    add(host, "/", [](const std::string&) { return Reply::Stream(); });
    streamHosts_.push_back(host);
}

std::vector<std::string> Routes::streamHosts() const {
    std::set<std::string> names(streamHosts_.begin(), streamHosts_.end());
    return {names.begin(), names.end()};
}

Reply Routes::answer(const std::string& host, const std::string& target) const {
    for (const Route& route : routes_) {
        // The host must match exactly, letter case included.
        if (route.host == host && StartsWith(target, route.prefix))
            return route.handler(target);
    }
    return Reply::NotFound();
}

std::vector<std::string> Routes::hosts() const {
    std::set<std::string> names;
    // Stream hosts are here too, since addStreamHost goes through add; the set drops the repeats
    // of hosts with several routes.
    for (const Route& route : routes_)
        names.insert(route.host);
    return {names.begin(), names.end()};
}

namespace {

// Function-local, so that registrars in other files never see it unbuilt.
std::vector<AddPages>& Registry() {
    static std::vector<AddPages> families;
    return families;
}

}  // namespace

PagesRegistrar::PagesRegistrar(AddPages add) {
    Registry().push_back(add);
}

const std::vector<AddPages>& RegisteredPages() {
    return Registry();
}

std::string QueryValue(const std::string& target, const std::string& name) {
    size_t query = target.find('?');
    while (query != std::string::npos) {
        const size_t start = query + 1;
        // The name must follow "?" or "&" directly and end in "=", so asking for "id" does not
        // match inside "videoid=7".
        if (target.compare(start, name.size() + 1, name + "=") == 0) {
            const size_t value = start + name.size() + 1;
            // Without a further "&" the count is npos less the start, still large enough for
            // substr to run to the end.
            return target.substr(value, target.find('&', value) - value);
        }
        query = target.find('&', start);
    }
    return "";
}

bool StartsWith(const std::string& target, const std::string& prefix) {
    return target.compare(0, prefix.size(), prefix) == 0;
}

SiteSimulator::SiteSimulator() {
    for (AddPages add : RegisteredPages())
        add(routes_);
    server_.Get(".*", [this](const loopback::Request& request, loopback::Response& response) {
        std::string host = request.get_header_value("Host");
        host = host.substr(0, host.find(':'));
        Reply reply = routes_.answer(host, request.target);
        // clips_ is read without the lock, which is why it must be set before start(). An empty
        // result keeps the built-in clip.
        if (reply.stream && clips_)
            if (std::string clip = clips_(host); !clip.empty())
                reply.body = std::move(clip);
        {
            // The request is recorded before the response is filled in, so a client that has its
            // answer finds it in requests(). The log runs under the lock: it must not call
            // requests() or setRequestLog(), which take the same mutex.
            std::lock_guard guard(requestsLock_);
            requests_.push_back(host + " " + request.target);
            if (requestLog_)
                requestLog_(host + " " + request.target + " " + std::to_string(reply.status));
        }
        response.status = reply.status;
        if (!reply.location.empty())
            response.set_header("Location", reply.location);
        response.set_content(reply.body, reply.contentType.c_str());
    });
}

void SiteSimulator::setRequestLog(std::function<void(const std::string&)> log) {
    std::lock_guard guard(requestsLock_);
    requestLog_ = std::move(log);
}

SiteSimulator::~SiteSimulator() {
    // A stop that comes before the loop runs is lost and the join would
    // wait for ever; give the loop a bounded while to come up first.
    for (int i = 0; thread_.joinable() && !server_.is_running() && i < 2000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
    // The loop uses server_, so the thread must end before the members go; destroying a joinable
    // thread would also end the process.
    if (thread_.joinable())
        thread_.join();
}

bool SiteSimulator::start(int port) {
    // The socket listens once bound: requests wait in its queue until the loop runs.
    if (port == 0)
        port_ = server_.bind_to_any_port("127.0.0.1");
    else
        port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
    if (port_ <= 0)
        return false;
    // listen_after_bind blocks, hence the thread. Call start() once only: assigning over a
    // joinable thread terminates the program.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return true;
}

void SiteSimulator::writeHostsFile(const std::string& deviceRoot) const {
    const std::filesystem::path folder = std::filesystem::path(deviceRoot) / "Windows";
    std::filesystem::create_directories(folder);
    std::ofstream hosts(folder / "hosts", std::ios::trunc);
    hosts << "offline\n";  // a test device reaches nothing but the simulator
    for (const std::string& host : routes_.hosts())
        hosts << "127.0.0.1:" << port_ << " " << host << "\n";
}

std::vector<std::string> SiteSimulator::requests() const {
    std::lock_guard guard(requestsLock_);
    return requests_;
}

const std::string& SiteSimulator::Flv() {
    // A header with audio and video, then a second of interleaved tags
    // starting with a key frame.
    static const std::string clip = [] {
        ombrix::test::FlvBuilder flv;
        // Five steps, 0 to 800 ms, each a video and an audio tag; 0 and 600 are the key frames.
        for (uint32_t ms = 0; ms < 1000; ms += 200) {
            flv.Video(ms, ms % 600 == 0);
            flv.Audio(ms);
        }
        return flv.Finish();
    }();
    return clip;
}

}  // namespace ombrix::sim
