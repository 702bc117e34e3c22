// A real HTTP server on 127.0.0.1 for one test, and the device's host table
// entry that sends a host name to it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "loopback_http.h"
#include "temp_device.h"

namespace ombrix::test {

class LoopbackServer {
public:
    LoopbackServer() : port_(server.bind_to_any_port("127.0.0.1")) {}
    ~LoopbackServer() {
        Release();
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    // Starts answering; routes must be set before.
    void Start() {
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // A stop before the accept loop runs would be lost and the loop never end.
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int port() const { return port_; }
    // Blocks a handler until the test lets it go (or it ends).
    void Stall() {
        std::unique_lock lock(stallLock_);
        stalled_ = true;
        stallChanged_.notify_all();
        stallChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    }
    // Waits until a handler is stalled.
    bool WaitStalled() {
        std::unique_lock lock(stallLock_);
        return stallChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return stalled_; });
    }
    void Release() {
        std::lock_guard lock(stallLock_);
        released_ = true;
        stallChanged_.notify_all();
    }

    loopback::Server server;

private:
    int port_;
    std::thread thread_;
    std::mutex stallLock_;
    std::condition_variable stallChanged_;
    bool stalled_ = false;
    bool released_ = false;
};

// Writes the device's host table: one "127.0.0.1:PORT NAME" line per entry.
inline void WriteHostTable(const TempDevice& device, const std::string& lines) {
    device.writeFile("\\Windows\\hosts", lines);
}

// A loopback port that nothing listens on (bound for a moment, then freed).
inline int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

inline std::string HostLine(int port, const std::string& names) {
    return "127.0.0.1:" + std::to_string(port) + " " + names + "\n";
}

}  // namespace ombrix::test
