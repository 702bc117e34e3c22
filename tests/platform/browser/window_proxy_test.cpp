// The window form's loopback proxy, as the page engine uses it: what the
// engine asks goes to the device's network, and what comes back is passed on
// as it came: redirects are the engine's to follow, chunked answers pass
// whole, and an answer cut short stays cut short.
#include "wininet_proxy.h"

#include "site_server.h"

#include <temp_device.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Sends `request` to the proxy as the engine would and reads its whole answer.
std::string AskProxy(const std::string& proxyAddress, const std::string& address) {
    int port = std::stoi(proxyAddress.substr(proxyAddress.rfind(':') + 1));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return "cannot connect";
    }
    std::string request = "GET " + address + " HTTP/1.1\r\nHost: site.test\r\nConnection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return "cannot send";
    }
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(got));
    close(fd);
    return answer;
}

class WindowProxy : public testing::Test {
protected:
    void SetUp() override {
        auto& s = site_.server();
        s.set_pre_routing_handler([this](const auto& req, auto&) {
            std::lock_guard hold(lock_);
            asked_.push_back(req.path);
            return loopback::Server::HandlerResponse::Unhandled;
        });
        s.Get("/moved", [](const auto&, auto& res) { res.set_redirect("/there", 302); });
        s.Get("/there", [](const auto&, auto& res) { res.set_content("there", "text/plain"); });
        s.Get(R"(/chunks/(whole|cut))", [](const auto& req, auto& res) {
            const bool cut = req.path == "/chunks/cut";
            res.set_chunked_content_provider("video/x-flv", [cut, sent = 0](size_t, auto& sink) mutable {
                if (sent == 3) {
                    sink.done();
                    return true;
                }
                if (cut && sent == 1) return false;  // the server drops the connection
                sink.write(sent == 0 ? "first-" : sent == 1 ? "second-" : "third", sent == 1 ? 7 : sent == 0 ? 6 : 5);
                ++sent;
                return true;
            });
        });
        ASSERT_TRUE(proxy_.Start());
    }

    ombrix::test::TempDevice device_;
    SiteServer site_{device_};
    WinInetProxy proxy_;
    std::mutex lock_;
    std::vector<std::string> asked_;
};

TEST_F(WindowProxy, ARedirectGoesBackToTheEngineUnfollowed) {
    std::string answer = AskProxy(proxy_.Address(), "http://site.test/moved");
    EXPECT_EQ(answer.rfind("HTTP/1.1 302", 0), 0u) << answer;
    EXPECT_NE(answer.find("Location: /there\r\n"), std::string::npos) << answer;
    std::lock_guard hold(lock_);
    EXPECT_EQ(asked_, std::vector<std::string>{"/moved"});
}

TEST_F(WindowProxy, AChunkedAnswerPassesWholeAndACutOneStaysCut) {
    std::string whole = AskProxy(proxy_.Address(), "http://site.test/chunks/whole");
    EXPECT_EQ(whole.rfind("HTTP/1.1 200", 0), 0u) << whole;
    EXPECT_NE(whole.find("first-"), std::string::npos) << whole;
    EXPECT_NE(whole.find("third"), std::string::npos) << whole;
    EXPECT_EQ(whole.substr(whole.size() - 5), "0\r\n\r\n") << whole;

    // Cut before its last chunk: the engine must see no end of the body.
    std::string cut = AskProxy(proxy_.Address(), "http://site.test/chunks/cut");
    EXPECT_EQ(cut.rfind("HTTP/1.1 200", 0), 0u) << cut;
    EXPECT_EQ(cut.find("third"), std::string::npos) << cut;
    EXPECT_NE(cut.substr(cut.size() - 5), "0\r\n\r\n") << cut;
}

TEST_F(WindowProxy, AnUnnamedHostOfTheOfflineDeviceIsSaidToBeOffTheHostTable) {
    std::string answer = AskProxy(proxy_.Address(), "http://user:secret@far.example/page");
    EXPECT_EQ(answer.rfind("HTTP/1.1 502", 0), 0u) << answer;
    EXPECT_NE(answer.find("far.example is not on this device's host table"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("secret"), std::string::npos) << answer;
}

}  // namespace
