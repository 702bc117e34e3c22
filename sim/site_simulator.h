// A loopback web of the video services: one HTTP server on 127.0.0.1 that
// answers by the Host header with believable pages of each service, the
// redirects of their addresses and a small real FLV clip as the stream.
// A device reaches it through its host table.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_http.h"
#include "site_pages.h"

namespace ombrix::sim {

class SiteSimulator {
public:
    // Builds the routes of every registered page family; not yet listening.
    SiteSimulator();
    ~SiteSimulator();
    SiteSimulator(const SiteSimulator&) = delete;
    SiteSimulator& operator=(const SiteSimulator&) = delete;

    // Starts answering on loopback at `port`, an ephemeral one when 0;
    // false when that port cannot be had.
    bool start(int port = 0);
    int port() const { return port_; }
    // Writes "<deviceRoot>/Windows/hosts", sending every simulated host to the server.
    void writeHostsFile(const std::string& deviceRoot) const;
    // "HOST TARGET" of every request so far, in order.
    std::vector<std::string> requests() const;
    // Calls `log` with "HOST TARGET STATUS" for each request from now on.
    void setRequestLog(std::function<void(const std::string&)> log);
    const Routes& routes() const { return routes_; }

    // The FLV clip every stream host serves.
    static const std::string& Flv();
    // Stream hosts serve what `clips` gives for them instead (when not
    // empty); set before start().
    void setClips(std::function<std::string(const std::string& host)> clips) { clips_ = std::move(clips); }

private:
    Routes routes_;
    std::function<std::string(const std::string& host)> clips_;
    loopback::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex requestsLock_;
    std::vector<std::string> requests_;
    std::function<void(const std::string&)> requestLog_;
};

}  // namespace ombrix::sim
