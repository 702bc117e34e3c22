// iexplore saving one large stream (2 GB unless told otherwise) from a
// loopback server on a fresh offline device: its peak memory, which must not
// grow with the download, and its speed; then iexplore showing a 60 MB page
// of 600 000 links, whose peak memory is to stay within a few times its size.
//   download_bench IEXPLORE [MEGABYTES]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each Browse call pairs a server thread, which answers one connection, with one child process
// running iexplore, and takes the child's peak memory from the kernel's accounting. main calls it
// twice on the same listener and device folder, first for the stream and then for the page. The
// listener is opened before the folder is filled, because the hosts file needs the port the system
// picked. The exit status is 0 only when the whole stream was saved and both peaks are within
// their limits.
constexpr long kLimitMb = 64;
constexpr int kPageTimes = 4;  // a shown page may cost this many times its size

// Answers one GET with `bytes` bytes of a known Content-Length: `page` when
// given, else a stream.
void Serve(int listener, uint64_t bytes, const std::string* page) {
    // Only one connection is taken per call, so each Browse needs its own Serve.
    int client = accept(listener, nullptr, nullptr);
    if (client < 0) return;
    char request[4096];
    std::string head;
    // The request may arrive in several reads, so they are gathered until the blank line that ends
    // the headers. What was asked for is not looked at: the arguments alone decide the answer.
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = read(client, request, sizeof request);
        if (got <= 0) break;
        head.append(request, static_cast<size_t>(got));
    }
    // The length sent is `bytes` even for a page, so the caller must pass the page's own size with
    // it.
    std::string answer = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") +
                         (page ? "text/html" : "application/octet-stream") + "\r\nContent-Length: " +
                         std::to_string(bytes) + "\r\nConnection: close\r\n\r\n";
    bool ok = write(client, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    // A write may accept only part of what is offered, so `at` moves by what was really sent.
    for (size_t at = 0; ok && page && at < page->size();) {
        ssize_t sent = write(client, page->data() + at, page->size() - at);
        ok = sent > 0;
        if (ok) at += static_cast<size_t>(sent);
    }
    // A page has been sent by now; zero keeps the stream loop below from adding to it.
    if (page) bytes = 0;
    // One block of 1 MiB is sent over and over, so the server's memory doesn't grow with the
    // stream either.
    std::vector<char> piece(1 << 20, 'v');
    for (uint64_t left = bytes; ok && left > 0;) {
        ssize_t sent = write(client, piece.data(), std::min<uint64_t>(left, piece.size()));
        ok = sent > 0;
        if (ok) left -= static_cast<uint64_t>(sent);
    }
    close(client);
}

// `status` is the raw value from wait4, to be read with WIFEXITED and WEXITSTATUS.
struct Run {
    int status = 0;
    long peakMb = 0;
    double seconds = 0;
};

// Runs iexplore on `address` of the device `folder` while `listener` answers.
Run Browse(const char* iexplore, const std::string& folder, const std::string& address, int listener, uint64_t bytes,
           const std::string* page) {
    // The listener is already listening, so a connection made before the thread reaches accept
    // waits in the queue.
    std::thread server(Serve, listener, bytes, page);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        setenv("OMBRIX_DEVICE", folder.c_str(), 1);
        unsetenv("DISPLAY");
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        execl(iexplore, iexplore, "--terminal", address.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without flushing output buffers copied from
        // the parent, which would otherwise be written twice.
        _exit(127);
    }
    Run run;
    rusage usage{};
    // wait4 reports the usage of this one child, so the first run's peak can't leak into the
    // second's figure.
    wait4(child, &run.status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux counts ru_maxrss in KiB, so 65536 becomes 64; the division drops any fraction of a
    // megabyte.
    run.peakMb = usage.ru_maxrss / 1024;
    // Serve reads the caller's page through a pointer, so the thread must end before Browse
    // returns.
    server.join();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: download_bench IEXPLORE [MEGABYTES]\n");
        return 2;
    }
    const uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2048;
    const uint64_t bytes = megabytes << 20;

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, which lets the system choose a free one; getsockname then reads it
    // back into `address`.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("download_bench: listen");
        return 1;
    }
    const int port = ntohs(address.sin_port);

    char pattern[] = "/tmp/download-bench-XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? std::string(tmp) + "/download-bench-XXXXXX" : pattern;
    // mkdtemp replaces the six X's inside `folder` itself, so from here on the string holds the
    // real path.
    if (!mkdtemp(folder.data())) {
        std::perror("download_bench: mkdtemp");
        return 1;
    }
    std::filesystem::create_directories(folder + "/Windows");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // iexplore starts.
    std::ofstream(folder + "/Windows/hosts") << "offline\n127.0.0.1:" << port << " big.test\n";

    const Run download = Browse(argv[1], folder, "http://big.test/big.bin", listener, bytes, nullptr);
    const double seconds = download.seconds;
    const int status = download.status;
    const long peakMb = download.peakMb;

    std::string page = "<html><head><title>links</title></head><body>\n";
    for (int i = 0; page.size() < (60u << 20); ++i)
        page += "<p>Some words before <a href=\"/p" + std::to_string(i) + ".html\">link " + std::to_string(i) +
                "</a> and some after it, to fill the line.</p>\n";
    page += "</body></html>\n";
    const Run shown = Browse(argv[1], folder, "http://big.test/page.html", listener, page.size(), &page);
    close(listener);

    std::error_code ec;
    // With an error code given, a missing file throws nothing and yields the largest value, which
    // then fails the comparison with `bytes`.
    const uint64_t saved = std::filesystem::file_size(folder + "/My Documents/big.bin", ec);
    std::filesystem::remove_all(folder, ec);
    std::printf("iexplore saving a %llu MB stream: peak memory %ld MB (limit %ld MB), %.1f s, %.0f MB/s\n",
                static_cast<unsigned long long>(megabytes), peakMb, kLimitMb, seconds,
                static_cast<double>(megabytes) / seconds);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || saved != bytes) {
        std::fprintf(stderr, "download_bench: the download failed (exit status %d, %llu of %llu bytes saved)\n",
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<unsigned long long>(saved),
                     static_cast<unsigned long long>(bytes));
        return 1;
    }
    const double pageMb = static_cast<double>(page.size()) / (1 << 20);
    std::printf("iexplore showing a %.0f MB page of many links: peak memory %ld MB (%.1f times its size; limit %d), %.1f s\n",
                pageMb, shown.peakMb, static_cast<double>(shown.peakMb) / pageMb, kPageTimes, shown.seconds);
    // The page is just over 60 MB, so its limit is about 240 MB.
    return peakMb <= kLimitMb && shown.peakMb <= kPageTimes * pageMb ? 0 : 1;
}
