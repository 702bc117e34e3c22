// A whole tap against curl: the time from starting the browser on a video
// link (menu answered "Play video") to the player's "open" line, against
// curl making the requests that tap made, on fresh connections. Tap and curl
// take turns, so that a busy machine weighs on both alike; prints both
// medians and their ratio on one line.
//   tap_bench RUNS DEVICE IEXPLORE LINK PORT URL...
// DEVICE has the product installed and its host table pointing at the
// server on 127.0.0.1:PORT; URL... are the requests one tap makes there.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTapTimeoutMs = 30000;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ReadFrom(const std::string& path, off_t offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

off_t SizeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// The environment of the tap: ours without a display (both programs take
// their headless forms), with the device and the menu's answer.
std::vector<std::string> TapEnvironment(const std::string& device) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("OMBRIX_", 0) != 0) env.push_back(text);
    }
    env.push_back("OMBRIX_DEVICE=" + device);
    env.push_back("OMBRIX_MENU_ANSWERS=9001");  // "Play video"
    return env;
}

// Starts `argv` with its output into `outFd` (or thrown away); 0 when it cannot start.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd) {
    std::vector<char*> args;
    for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

bool Succeeded(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ends the player a tap started (not our child) and waits until it is gone,
// so that the next tap finds none to stop.
void EndPlayer(pid_t pid) {
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) return;  // already gone
    kill(pid, SIGKILL);
    pollfd gone{handle, POLLIN, 0};
    poll(&gone, 1, 5000);
    close(handle);
}

struct Tap {
    std::string device;
    std::string playerLog;
    std::vector<std::string> argv;
    std::vector<std::string> env;
};

// One tap, in milliseconds to the player's "open" line; negative on failure.
double RunTap(const Tap& tap) {
    const int watch = inotify_init1(IN_CLOEXEC);
    const std::string folder = tap.playerLog.substr(0, tap.playerLog.rfind('/'));
    inotify_add_watch(watch, folder.c_str(), IN_MODIFY | IN_CREATE);
    const off_t offset = SizeOf(tap.playerLog);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;

    const auto start = Clock::now();
    const pid_t browser = Start(tap.argv, tap.env, out[1]);
    close(out[1]);
    double ms = -1;
    std::string log;
    while (browser && MsSince(start) < kTapTimeoutMs) {
        log = ReadFrom(tap.playerLog, offset);
        if (log.rfind("open ", 0) == 0 || log.find("\nopen ") != std::string::npos) {
            ms = MsSince(start);
            break;
        }
        pollfd changed{watch, POLLIN, 0};
        if (poll(&changed, 1, 100) > 0) {
            char events[4096];
            [[maybe_unused]] ssize_t ignored = read(watch, events, sizeof events);
        }
    }
    close(watch);

    // The browser says which player it started: "... in player.exe (pid N)".
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    close(out[0]);
    const bool browserOk = browser && Succeeded(browser);
    const size_t at = said.rfind("(pid ");
    if (at != std::string::npos) EndPlayer(static_cast<pid_t>(std::atoi(said.c_str() + at + 5)));
    if (!browserOk || ms < 0) {
        std::fprintf(stderr, "tap_bench: the tap did not reach the player's open line; browser said:\n%s\nplayer log:\n%s\n",
                     said.c_str(), log.c_str());
        return -1;
    }
    return ms;
}

// The same requests with curl, one process (so one fresh connection) per
// request, as the tap's requests come from two programs and fresh
// connections; milliseconds, negative on failure.
double RunCurl(const std::vector<std::string>& urls, const std::string& port) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.push_back(*entry);
    const auto start = Clock::now();
    for (const std::string& url : urls) {
        const pid_t pid =
            Start({"/usr/bin/curl", "-s", "-o", "/dev/null", "--connect-to", "::127.0.0.1:" + port, url}, env, -1);
        if (!pid || !Succeeded(pid)) {
            std::fprintf(stderr, "tap_bench: curl failed on %s\n", url.c_str());
            return -1;
        }
    }
    return MsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: tap_bench RUNS DEVICE IEXPLORE LINK PORT URL...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    Tap tap;
    tap.device = argv[2];
    tap.playerLog = tap.device + "/Program Files/TCPMP/player.log";
    tap.argv = {argv[3], "--terminal", argv[4]};
    tap.env = TapEnvironment(tap.device);
    const std::string port = argv[5];
    const std::vector<std::string> urls(argv + 6, argv + argc);

    std::vector<double> taps;
    std::vector<double> curls;
    for (int run = 0; run < runs; ++run) {
        const double tapMs = RunTap(tap);
        const double curlMs = RunCurl(urls, port);
        if (tapMs < 0 || curlMs < 0) return 1;
        taps.push_back(tapMs);
        curls.push_back(curlMs);
    }
    const double tapMedian = Median(taps);
    const double curlMedian = Median(curls);
    std::printf("tap to the player's open line, median of %d: %.1f ms; curl, the same %zu requests one process each: "
                "%.1f ms; %.2fx (aim: at most 1.2x)\n",
                runs, tapMedian, urls.size(), curlMedian, tapMedian / curlMedian);
    return 0;
}
