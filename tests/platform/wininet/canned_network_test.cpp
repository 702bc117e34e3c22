// The test seam's network in memory: answers given by a test go through
// WinInet's own header, redirect and body handling, on the calling thread.
#include <ce/winbase.h>
#include <ce/wininet.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_device.h"

namespace {

struct Exchange {
    std::string head;
    std::string body;
    std::vector<DWORD> pieces;
    DWORD error = 0;
    BOOL endWithBody = FALSE;
};

// Hands out the exchanges in order and notes every request.
struct Network {
    std::vector<Exchange> answers;
    std::vector<std::string> asked;  // "server:port path"

    static void Answer(void* context, const char* server, WORD port, const char* path, CeSeamHttpAnswer* answer) {
        auto* self = static_cast<Network*>(context);
        self->asked.push_back(std::string(server) + ":" + std::to_string(port) + " " + path);
        if (self->asked.size() > self->answers.size()) return;
        const Exchange& e = self->answers[self->asked.size() - 1];
        *answer = {e.head.data(), static_cast<DWORD>(e.head.size()),   e.body.data(),
                   static_cast<DWORD>(e.body.size()), e.pieces.data(), static_cast<DWORD>(e.pieces.size()),
                   e.error,         e.endWithBody};
    }
};

// What the callback heard, in order: "complete 1/0 error" and "received N".
std::vector<std::string> heard;

void CALLBACK Record(HINTERNET, DWORD_PTR, DWORD status, LPVOID info, DWORD) {
    if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
        auto* result = static_cast<INTERNET_ASYNC_RESULT*>(info);
        heard.push_back("complete " + std::to_string(result->dwResult) + " " + std::to_string(result->dwError));
    } else if (status == INTERNET_STATUS_RESPONSE_RECEIVED) {
        heard.push_back("received " + std::to_string(*static_cast<DWORD*>(info)));
    }
}

class CannedNetwork : public testing::Test {
protected:
    void SetUp() override {
        heard.clear();
        network = Network{};
        CeSeamSetHttpAnswerer(Network::Answer, &network);
        session = InternetOpenW(L"agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
        InternetSetStatusCallbackW(session, Record);
        connection = InternetConnectW(session, L"site.test", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1);
        request = HttpOpenRequestW(connection, L"GET", L"/start", nullptr, nullptr, nullptr, 0, 1);
    }
    void TearDown() override {
        InternetSetStatusCallbackW(session, nullptr);
        InternetCloseHandle(session);
        CeSeamReset();
    }
    // One read into a buffer of `room` bytes: its text, or "pending:" and the
    // text that the completion left, or "error N".
    std::string Read(DWORD room) {
        std::vector<char> chunk(room + 1);
        INTERNET_BUFFERSA buffers{};
        buffers.dwStructSize = sizeof(buffers);
        buffers.lpvBuffer = chunk.data();
        buffers.dwBufferLength = room;
        if (InternetReadFileExA(request, &buffers, 0, 2)) return std::string(chunk.data(), buffers.dwBufferLength);
        if (GetLastError() != ERROR_IO_PENDING) return "error " + std::to_string(GetLastError());
        return "pending:" + std::string(chunk.data(), buffers.dwBufferLength);
    }
    std::string Query(DWORD level) {
        char value[64];
        DWORD length = sizeof(value);
        if (!HttpQueryInfoA(request, level, value, &length, nullptr)) return "error " + std::to_string(GetLastError());
        return std::string(value, length);
    }

    ombrix::test::TempDevice device;
    Network network;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
};

TEST_F(CannedNetwork, RedirectsAreFollowedAndTheBodyComesInItsPieces) {
    network.answers = {
        {"HTTP/1.1 302 Found\r\nLocation: http://other.test:8080/next?x=1\r\n\r\n", "ignored", {}, 0, FALSE},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\n\r\n", "abcdefgh", {3, 4}, 0,
         FALSE},
    };
    EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    // Answered before the call returned, as a fast server would be.
    EXPECT_EQ(heard, (std::vector<std::string>{"received 3", "complete 1 0"}));
    EXPECT_EQ(network.asked, (std::vector<std::string>{"site.test:80 /start", "other.test:8080 /next?x=1"}));
    EXPECT_EQ(Query(HTTP_QUERY_STATUS_CODE), "200");
    EXPECT_EQ(Query(HTTP_QUERY_CONTENT_TYPE), "video/x-flv");

    EXPECT_EQ(Read(2), "ab");
    EXPECT_EQ(Read(10), "c");
    EXPECT_EQ(Read(10), "pending:defg");
    EXPECT_EQ(Read(10), "pending:h");
    EXPECT_EQ(Read(10), "pending:");
    EXPECT_EQ(heard.back(), "complete 1 0");
    EXPECT_EQ(heard[heard.size() - 2], "received 0");
}

TEST_F(CannedNetwork, CutsAndSilenceEndAsTheWireWould) {
    struct Case {
        const char* name;
        Exchange answer;
        const char* send;   // the send's completion
        const char* reads;  // what reads of 8 bytes give, joined by "|", to the first end or error
    };
    const Case cases[] = {
        {"body cut by a reset", {"HTTP/1.1 200 OK\n\n", "abc", {}, ERROR_INTERNET_CONNECTION_RESET, FALSE},
         "complete 1 0", "abc|pending:|error 12031"},
        {"cut with the last piece", {"HTTP/1.1 200 OK\n\n", "abc", {}, ERROR_INTERNET_CONNECTION_RESET, TRUE},
         "complete 1 0", "abc|pending:|error 12031"},
        {"end with the last piece", {"HTTP/1.1 200 OK\n\n", "abc", {}, 0, TRUE}, "complete 1 0", "abc|"},
        {"no word at all", {"", "", {}, 0, FALSE}, "complete 0 12152", ""},
        {"refused", {"", "", {}, ERROR_INTERNET_CANNOT_CONNECT, FALSE}, "complete 0 12029", ""},
        {"head never ends", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "", {}, 0, FALSE}, "complete 0 12152", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        network.answers = {c.answer};
        HttpSendRequestW(request, nullptr, 0, nullptr, 0);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), c.send);
        if (heard.back() != "complete 1 0") continue;
        std::string reads;
        for (;;) {
            const std::string got = Read(8);
            reads += (reads.empty() ? "" : "|") + got;
            if (got.empty() || got == "pending:" || got.rfind("error", 0) == 0) {
                if (got == "pending:" && heard.back() == "complete 0 12031") reads += "|error 12031";
                break;
            }
        }
        EXPECT_EQ(reads, c.reads);
    }
}

}  // namespace
