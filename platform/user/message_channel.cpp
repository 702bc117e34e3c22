/*
 * Carries window messages between processes of one device over Unix sockets, with one request and
 * one reply per connection. EnsureListener binds a port for a state folder and starts an accept
 * thread, which gives each connection its own thread to check the peer, deliver through the local
 * queues and answer. DeliverToOtherProcess is the sending side: it connects to the owner's port,
 * writes the request and keeps running messages sent to its own thread until the reply arrives. A
 * process-wide list of listeners prevents a second port for the same folder and names the port
 * files to unlink at exit.
 */
#include "message_channel.h"

#include "message_queue.h"
#include "window.h"

#include <ce_internal/device.h>
#include <ce_internal/process_wide.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ce::user {
namespace {

constexpr uint32_t kRequestMagic = 0x4f4d5251;  // "OMRQ"
constexpr uint32_t kReplyMagic = 0x4f4d5250;    // "OMRP"
constexpr int kRequestTimeoutSeconds = 5;       // a peer must send its whole request within this

// Sent as raw memory, so both processes must agree on this layout. The fields add up to 56 bytes
// without padding: reserved fills bytes 36 to 39 and puts wParam at offset 40.
struct Request {
    uint32_t magic;
    uint32_t post;
    uint64_t device;  // identity (st_dev, st_ino) of the sender's device state folder
    uint64_t inode;
    uint64_t hwnd;
    uint32_t msg;
    uint32_t reserved;
    uint64_t wParam;
    int64_t lParam;
};

// Also sent as raw memory, 16 bytes. A nonzero error is a last-error code that the sender hands to
// SetLastError; result then stays 0 and is not read.
struct Reply {
    uint32_t magic;
    uint32_t error;  // 0: delivered
    int64_t result;
};

// Compares state folders by file system identity instead of by path, so two spellings of the same
// folder count as one device.
struct DeviceIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const DeviceIdentity&) const = default;
};

bool IdentityOf(const std::string& stateDir, DeviceIdentity& identity) {
    struct stat info;
    if (stat(stateDir.c_str(), &info) != 0) return false;
    identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

// A socket address for a port in a folder of any length: the folder is
// reached through an open descriptor, which keeps the address short.
struct PortAddress {
    // Must stay open while the address is in use, because the path in it goes through this
    // descriptor number. With folder 7 and a port called 12-345 the path is
    // /proc/self/fd/7/12-345.
    int folder = -1;
    sockaddr_un address{};
    PortAddress(const std::string& portsDir, const std::string& name) {
        folder = open(portsDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder, name.c_str());
    }
    ~PortAddress() {
        if (folder >= 0) close(folder);
    }
    // A copy would close the same descriptor a second time.
    PortAddress(const PortAddress&) = delete;
    PortAddress& operator=(const PortAddress&) = delete;
    bool Valid() const { return folder >= 0; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A stream socket may hand over a request in pieces, so this loops until size bytes are in. End of
// stream, a receive timeout and other errors all give false, with data possibly half filled.
bool ReadExact(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size) {
        ssize_t got = recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteExact(int fd, const void* data, size_t size) {
    auto* bytes = static_cast<const char*>(data);
    while (size) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would by
        // default end the whole process.
        ssize_t put = send(fd, bytes, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// The kernel fills in these credentials, so they don't depend on what the peer writes. On the
// connecting side they describe the process that called listen.
bool PeerCredentials(int fd, ucred& credentials) {
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
}

// Answers one request from another process of the device.
void Serve(int connection, DeviceIdentity identity) {
    // Takes ownership of the connection, so each early return below closes it. The sender then
    // reads end of stream and reports a failed delivery.
    Socket socket(connection);
    timeval timeout{kRequestTimeoutSeconds, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ucred peer{};
    // Only processes of the same effective user get an answer; others are dropped before their
    // request is read.
    if (!PeerCredentials(connection, peer) || peer.uid != geteuid()) return;
    Request request{};
    if (!ReadExact(connection, &request, sizeof request) || request.magic != kRequestMagic) return;
    Reply reply{kReplyMagic, 0, 0};
    auto window = LocalWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(request.hwnd)));
    // The sender's state folder must be the one this listener was started for, and this is tested
    // before anything is delivered.
    if (!(DeviceIdentity{request.device, request.inode} == identity)) {
        reply.error = ERROR_ACCESS_DENIED;
    } else if (!window) {
        reply.error = ERROR_INVALID_WINDOW_HANDLE;
    } else if (request.post) {
        if (!PostToLocalWindow(window, request.msg, request.wParam, request.lParam))
            reply.error = ERROR_INVALID_WINDOW_HANDLE;
    } else {
        // This thread doesn't own the window, so the call queues the message for the owner thread
        // and blocks until it has been handled. Having a thread per connection keeps a slow window
        // procedure from holding up other senders.
        LRESULT result = 0;
        if (SendToLocalWindow(window, request.msg, request.wParam, request.lParam, &result))
            reply.result = result;
        else
            reply.error = ERROR_INVALID_WINDOW_HANDLE;
    }
    WriteExact(connection, &reply, sizeof reply);
}

// Runs for the life of the process on its own detached thread. Errors not handled here end the
// loop.
void AcceptLoop(int listener, DeviceIdentity identity) {
    for (;;) {
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // When descriptors or memory run out, the connection stays pending and accept4 would
            // fail again at once. The pause avoids a busy loop while other threads release
            // resources.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            return;
        }
        try {
            std::thread(Serve, connection, identity).detach();
        } catch (const std::system_error&) {
            // No thread took over the descriptor, so it is closed here and the sender sees end of
            // stream instead of waiting.
            close(connection);
        }
    }
}

// The lock guards both containers. byStateDir maps a state folder to its listening descriptor,
// which stays open once stored.
struct Listeners {
    std::mutex lock;
    std::map<std::string, int> byStateDir;
    std::vector<std::string> portPaths;  // removed when the process exits
};

Listeners& AllListeners() { return ce::ProcessWide<Listeners>(); }

void RemovePortsAtExit() {
    auto& listeners = AllListeners();
    std::lock_guard<std::mutex> hold(listeners.lock);
    for (const auto& path : listeners.portPaths) unlink(path.c_str());
}

// Removes the ports of processes that are gone without removing theirs (killed ones).
void SweepDeadPorts(const std::string& portsDir) {
    DIR* folder = opendir(portsDir.c_str());
    if (!folder) return;
    while (dirent* item = readdir(folder)) {
        int pid = 0;
        unsigned long long start = 0;
        // Names that don't start with two numbers joined by a dash are left alone.
        if (std::sscanf(item->d_name, "%d-%llu", &pid, &start) != 2) continue;
        // The start time guards against reused process ids. If 812-5000 is on disk and process 812
        // now started at 9000, the numbers differ and the file goes.
        if (ProcessStartTime(pid) != start) unlink((portsDir + "/" + item->d_name).c_str());
    }
    closedir(folder);
}

}  // namespace

bool EnsureListener(const std::string& stateDir) {
    auto& listeners = AllListeners();
    // Held through the whole setup, so two threads asking for the same folder cannot both bind the
    // port.
    std::lock_guard<std::mutex> hold(listeners.lock);
    if (listeners.byStateDir.count(stateDir)) return true;
    DeviceIdentity identity;
    if (!IdentityOf(stateDir, identity)) return false;
    std::string portsDir = stateDir + "/ports";
    // The result is ignored because the folder usually exists already; if it could not be made,
    // opening it below fails.
    mkdir(portsDir.c_str(), 0700);
    SweepDeadPorts(portsDir);
    std::string name = PortName(getpid(), ProcessStartTime(getpid()));
    PortAddress address(portsDir, name);
    if (!address.Valid()) return false;
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return false;
    // bind fails when the path already exists, even if nobody listens on it, so a leftover file of
    // this name is removed first.
    unlink(address.address.sun_path);
    if (bind(listener, address.get(), sizeof address.address) != 0 || listen(listener, 16) != 0) {
        close(listener);
        return false;
    }
    try {
        std::thread(AcceptLoop, listener, identity).detach();
    } catch (const std::system_error&) {
        close(listener);
        return false;
    }
    // Recorded only after the accept thread is running, so a failed attempt can be repeated by a
    // later call.
    listeners.byStateDir[stateDir] = listener;
    // The list is empty only before the first port is added, which registers the exit handler once
    // for all folders.
    if (listeners.portPaths.empty()) std::atexit(RemovePortsAtExit);
    listeners.portPaths.push_back(portsDir + "/" + name);
    return true;
}

// Works for sends and posts alike, and waits for the reply in both cases: for a post it comes once
// the message is queued, for a send once the window procedure has returned. *result is written
// only on success.
bool DeliverToOtherProcess(const WindowEntry& entry, UINT msg, WPARAM wParam, LPARAM lParam, bool post,
                           LRESULT* result) {
    std::string stateDir = ce::PlatformStateDir();
    DeviceIdentity identity;
    PortAddress address(stateDir + "/ports", PortName(entry.pid, entry.processStart));
    Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ucred peer{};
    // The port must be the one of the process that owns the window.
    if (!IdentityOf(stateDir, identity) || !address.Valid() || socket.get() < 0 ||
        connect(socket.get(), address.get(), sizeof address.address) != 0 || !PeerCredentials(socket.get(), peer) ||
        peer.pid != entry.pid) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    Request request{kRequestMagic,
                    post ? 1u : 0u,
                    identity.device,
                    identity.inode,
                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entry.hwnd)),
                    msg,
                    0,
                    static_cast<uint64_t>(wParam),
                    static_cast<int64_t>(lParam)};
    if (!WriteExact(socket.get(), &request, sizeof request)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // While the other process works on it, this thread still runs what is
    // sent to its own windows (the other side may send back).
    auto queue = CurrentQueue();
    // Wait gives true only when the socket is readable or closed. A wake of this thread's queue
    // gives false, and the loop goes round to run the newly sent message. If the other process
    // dies, the closed socket ends the loop and the read below fails.
    for (;;) {
        ServiceSentMessages(*queue);
        if (queue->Wait(socket.get(), -1)) break;
    }
    Reply reply{};
    if (!ReadExact(socket.get(), &reply, sizeof reply) || reply.magic != kReplyMagic) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (reply.error) {
        SetLastError(reply.error);
        return false;
    }
    *result = static_cast<LRESULT>(reply.result);
    return true;
}

}  // namespace ce::user
