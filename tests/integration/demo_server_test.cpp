// The demo site server as a program: its listing, its command line, and a
// run that serves, writes the host table and stops on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "demo_links.h"
#include "run_program.h"
#include "temp_device.h"
#include "text_match.h"

extern char** environ;

namespace {

using ombrix::test::RunProgram;

TEST(DemoServer, HelpAndWrongCommandLines) {
    const auto help = RunProgram({DEMO_SERVER, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: ombrix-demo-server"), std::string::npos);
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {DEMO_SERVER, "--port", "http"}, {DEMO_SERVER, "--port", "70000"}, {DEMO_SERVER, "--port"},
             {DEMO_SERVER, "--bogus"}}) {
        EXPECT_EQ(RunProgram(argv).exitCode, 2) << argv.back();
    }
}

TEST(DemoServer, ListsEveryDemoLinkOnceWithItsAction) {
    const auto list = RunProgram({DEMO_SERVER, "--list"});
    ASSERT_EQ(list.exitCode, 0);
    std::istringstream lines(list.out);
    std::string line;
    std::set<std::string> sites;
    size_t count = 0;
    while (std::getline(lines, line)) {
        const auto fields = ombrix::test::MatchText(line, "([^\t]+)\t(play|save|linked page|page)\t(http://\\S+)");
        ASSERT_FALSE(fields.empty()) << line;
        EXPECT_TRUE(sites.insert(fields[1]).second) << "site named twice: " << fields[1];
        ++count;
    }
    EXPECT_EQ(count, ombrix::demo::DemoLinks().size());
}

// Runs the server in the background with its output in a file.
class RunningServer {
public:
    explicit RunningServer(const std::string& hostsFile, const char* option = nullptr) : output_(hostsFile + ".out") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const char* argv[] = {DEMO_SERVER, "--hosts-file", hostsFile.c_str(), option, nullptr};
        if (posix_spawn(&pid_, DEMO_SERVER, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningServer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The port it announced, or 0 when it announced none in time.
    int waitForPort() const {
        for (int i = 0; i < 200; ++i) {
            const auto port = ombrix::test::SearchText(output(), "listening on 127\\.0\\.0\\.1:([0-9]+)\n");
            if (!port.empty())
                return std::stoi(port[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return 0;
    }
    // Sends `signal` and gives the exit status (-1 when it does not end in time).
    int stop(int signal) {
        kill(pid_, signal);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return -1;
    }
    std::string output() const {
        std::ifstream in(output_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string output_;
    pid_t pid_ = -1;
};

// The whole answer of a one-shot HTTP/1.0 GET of `path` with `host` as its Host header.
std::string Get(int port, const std::string& host, const std::string& path = "/") {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return answer;
}

TEST(DemoServer, ServesTheSitesByHostUntilStopped) {
    ombrix::test::TempDevice device;
    const std::string hostsFile = device.root() + "/hosts";
    RunningServer server(hostsFile);
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.output();

    const std::string hosts = device.readFile("\\hosts");
    const std::string head = "127.0.0.1:" + std::to_string(port) + " ";
    for (const char* host : {"www.youtube.com", "www.tv-links.co.uk", "www.ombrix-demo.test"})
        EXPECT_NE(hosts.find(head + host + "\n"), std::string::npos) << host << "\n" << hosts;

    const std::string start = Get(port, "www.ombrix-demo.test");
    EXPECT_EQ(start.rfind("HTTP/1.1 200", 0), 0u) << start;
    for (const auto& link : ombrix::demo::DemoLinks()) {
        if (link.action != ombrix::demo::DemoAction::Page) {
            EXPECT_NE(start.find(std::string(link.link)), std::string::npos) << link.site;
        }
    }
    const std::string unknown = Get(port, "www.unserved.example");
    EXPECT_EQ(unknown.rfind("HTTP/1.1 404", 0), 0u) << unknown;

    EXPECT_EQ(server.stop(SIGTERM), 0);
    EXPECT_NE(server.output().find("stopped (SIGTERM)"), std::string::npos);
}

TEST(DemoServer, RefusesAPortInUseAndLogsEachRequestWithItsStatus) {
    ombrix::test::TempDevice device;
    RunningServer server(device.root() + "/hosts", "-v");
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.output();

    const std::string missing = Get(port, "www.ombrix-demo.test", "/no-such-page");
    EXPECT_EQ(missing.rfind("HTTP/1.1 404", 0), 0u) << missing;
    EXPECT_EQ(Get(port, "www.ombrix-demo.test").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(server.output().find("www.ombrix-demo.test /no-such-page 404\nwww.ombrix-demo.test / 200\n"),
              std::string::npos)
        << server.output();

    const auto second = RunProgram({DEMO_SERVER, "--port", std::to_string(port)}, {}, {}, 10);
    EXPECT_EQ(second.exitCode, 1) << second.out;
    EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use"),
              std::string::npos)
        << second.err;
}

}  // namespace
