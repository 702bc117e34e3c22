// The browser window's way onto the network: a loopback HTTP proxy inside
// iexplore that fetches every request of the page engine through the
// device's WinInet, so that the host table \Windows\hosts and the Connection
// Manager's proxy apply to pages, their images and downloads alike.
#pragma once
#include "device_request.h"

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// The header of the proxy's own answer when the device's network gave none:
// why, in words.
inline constexpr const char* kFailureHeader = "X-Device-Network-Failure";

class WinInetProxy {
public:
    WinInetProxy();
    ~WinInetProxy();
    WinInetProxy(const WinInetProxy&) = delete;
    WinInetProxy& operator=(const WinInetProxy&) = delete;

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool Start();
    // "http://127.0.0.1:PORT", the address the engine is pointed at.
    std::string Address() const;
    // Stops listening, ends the requests in flight and waits for them.
    void Stop();

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::unique_ptr<std::thread> listener_;
    std::unique_ptr<OpenRequests> inFlight_;
};
