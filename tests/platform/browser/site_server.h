// A loopback web server for the browser's tests, named "site.test" in the
// device's host table.
#pragma once
#include <chrono>
#include <string>
#include <thread>

#include <temp_device.h>

#include "loopback_http.h"

class SiteServer {
public:
    explicit SiteServer(const ombrix::test::TempDevice& device) {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        device.writeFile("\\Windows\\hosts", "127.0.0.1:" + std::to_string(port_) + " site.test\n");
    }
    ~SiteServer() {
        server_.stop();
        thread_.join();
    }
    loopback::Server& server() { return server_; }

private:
    loopback::Server server_;
    int port_ = 0;
    std::thread thread_;
};
