// WinInet on a real loopback server: the asynchronous protocol the fetch
// relies on, the device's error numbers, redirects, proxies and closing.
#include <ce/winbase.h>
#include <ce/wininet.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "temp_device.h"
#include "wait_for.h"

using namespace ombrix::test;
using namespace std::chrono_literals;

namespace {

// One callback delivery, flattened. What result means depends on status: a handle for
// handle-created, a success flag for request-complete, a byte count for response-received,
// otherwise 0. error is filled only for the first two.
struct Status {
    HINTERNET handle;
    DWORD status;
    DWORD_PTR result;
    DWORD error;
};

// Records every status delivered for one context value.
struct Recorder {
    // Guards every field below, since statuses can arrive on the platform's thread while the test
    // thread reads.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Status> statuses;
    // Set by a test once its closing or unregistering call has returned; from then on Record
    // counts each delivery in afterClose.
    bool closeReturned = false;
    int afterClose = 0;

    // Copies under the lock, so the caller can walk the list while more statuses are being added.
    std::vector<Status> Snapshot() {
        std::lock_guard hold(lock);
        return statuses;
    }
    // Waits for the n-th request-complete status and returns it.
    Status WaitComplete(size_t n) {
        // n counts from 1 over the recorder's whole life. Each wake rescans the list from its
        // start, so a completion that arrived before the wait began is found as well. Nothing is
        // ever removed: after a send took number 1, the first read left pending is number 2.
        std::unique_lock hold(lock);
        // On a timeout this zeroed value is returned; its result of 0 reads as a failure, so a
        // reading loop ends instead of going on.
        Status found{};
        bool ok = changed.wait_for(hold, 10s, [&] {
            size_t seen = 0;
            for (const Status& s : statuses) {
                if (s.status == INTERNET_STATUS_REQUEST_COMPLETE && ++seen == n) {
                    found = s;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(ok) << "request-complete status " << n << " never came";
        return found;
    }
};

// The context is the address of a Recorder and is used unchecked, so the recorder must outlive
// every delivery. The type behind info follows from status, which is why it is decoded before
// anything is stored.
void CALLBACK Record(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* recorder = reinterpret_cast<Recorder*>(context);
    Status s{handle, status, 0, 0};
    if (status == INTERNET_STATUS_HANDLE_CREATED || status == INTERNET_STATUS_REQUEST_COMPLETE) {
        EXPECT_EQ(length, sizeof(INTERNET_ASYNC_RESULT));
        s.result = static_cast<INTERNET_ASYNC_RESULT*>(info)->dwResult;
        s.error = static_cast<INTERNET_ASYNC_RESULT*>(info)->dwError;
    } else if (status == INTERNET_STATUS_RESPONSE_RECEIVED) {
        s.result = *static_cast<DWORD*>(info);
    }
    // The flag test and the append share one hold of the lock. A test that sets closeReturned
    // under the same lock thus splits the deliveries cleanly into before and after.
    std::lock_guard hold(recorder->lock);
    if (recorder->closeReturned) ++recorder->afterClose;
    recorder->statuses.push_back(s);
    recorder->changed.notify_all();
}

// One asynchronous session with a connection and a GET request.
struct AsyncRequest {
    // Its address is the context of both handles below, so the object must stay in place while
    // they are open.
    Recorder recorder;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;

    AsyncRequest(const wchar_t* server, const wchar_t* path, DWORD flags = 0, DWORD access = INTERNET_OPEN_TYPE_DIRECT,
                 const wchar_t* proxy = nullptr) {
        session = InternetOpenW(L"Ombrix-test", access, proxy, nullptr, INTERNET_FLAG_ASYNC);
        EXPECT_NE(session, nullptr);
        // Installed before the connection is opened, so that the connection's and the request's
        // creation are reported. The null answer says that no callback was set before.
        EXPECT_EQ(InternetSetStatusCallbackW(session, Record), nullptr);
        auto context = reinterpret_cast<DWORD_PTR>(&recorder);
        // The port is always 80; the host table leads the name to the port the loopback server
        // really got.
        connection = InternetConnectW(session, server, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, context);
        EXPECT_NE(connection, nullptr);
        request = HttpOpenRequestW(connection, L"GET", path, nullptr, nullptr, nullptr, flags, context);
        EXPECT_NE(request, nullptr);
    }
    ~AsyncRequest() {
        // The callback goes first, so that closing the handles cannot report into a recorder about
        // to be destroyed. The handles then close from child to parent. A test that closes one
        // itself must null the member, or it would be closed twice here.
        if (session) InternetSetStatusCallbackW(session, nullptr);
        if (request) InternetCloseHandle(request);
        if (connection) InternetCloseHandle(connection);
        if (session) InternetCloseHandle(session);
    }
    // Sends and waits for the send's completion.
    Status Send() {
        // A marker value, so that the check below proves the send itself set the error.
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        // Waits for completion number 1, so this works only for the first send of an object.
        return recorder.WaitComplete(1);
    }
    // Reads the whole body, waiting for pending reads.
    std::string ReadAll() {
        std::string body;
        std::vector<char> chunk(4096);
        // Send used up completion 1, so the first pending read waits for number 2. Calling this
        // without a Send before it would put the count out of step.
        size_t completes = 1;
        for (;;) {
            // Filled in afresh each round, because a read replaces dwBufferLength, the room
            // offered, with the number of bytes it delivered.
            INTERNET_BUFFERSA buffers{};
            buffers.dwStructSize = sizeof(buffers);
            buffers.lpvBuffer = chunk.data();
            buffers.dwBufferLength = static_cast<DWORD>(chunk.size());
            // TRUE means the bytes are already in the buffer and no completion is counted for
            // them; only the pending branch advances completes. A pending read fills chunk and
            // buffers later, so both must stay untouched until its completion came.
            if (!InternetReadFileExA(request, &buffers, 0, 2)) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
                Status done = recorder.WaitComplete(++completes);
                EXPECT_EQ(done.result, static_cast<DWORD_PTR>(TRUE));
                if (!done.result) return body;
            }
            // A successful read of zero bytes is the end of the body, whether it finished at once
            // or after a wait.
            if (buffers.dwBufferLength == 0) return body;
            body.append(chunk.data(), buffers.dwBufferLength);
        }
    }
    // Gives a failure as text, "<error N>", so that a missing header can be compared like any
    // value. On success the length reported leaves out the terminator, which the strlen check
    // confirms.
    std::string Query(DWORD level) {
        char value[256];
        DWORD length = sizeof(value);
        DWORD index = 0;
        if (!HttpQueryInfoA(request, level, value, &length, &index)) return "<error " + std::to_string(GetLastError()) + ">";
        EXPECT_EQ(std::strlen(value), length);
        return value;
    }
};

}  // namespace

TEST(WinInet, AsyncGetAnnouncesHandlesCompletesAndReadsTheBody) {
    TempDevice device;
    LoopbackServer server;
    // Written by the handler on the server's side before it answers, and read here only after the
    // whole body has arrived.
    std::string target, agent, pragma, host;
    server.server.Get("/page", [&](const loopback::Request& req, loopback::Response& res) {
        agent = req.get_header_value("User-Agent");
        pragma = req.get_header_value("Pragma");
        host = req.get_header_value("Host");
        target = req.target;
        res.set_content("hello world", "text/html");
    });
    server.Start();
    WriteHostTable(device, HostLine(server.port(), "site.test"));

    AsyncRequest fetch(L"site.test", L"/page?x=1", INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                                                       INTERNET_FLAG_PRAGMA_NOCACHE);
    // Both handles were announced, with themselves as the result, before the calls returned.
    auto announced = fetch.recorder.Snapshot();
    // Two and not three: the session existed before the callback was installed. The test stops
    // here on another count, because the entries are indexed next.
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0].status, static_cast<DWORD>(INTERNET_STATUS_HANDLE_CREATED));
    EXPECT_EQ(announced[0].result, reinterpret_cast<DWORD_PTR>(fetch.connection));
    EXPECT_EQ(announced[1].result, reinterpret_cast<DWORD_PTR>(fetch.request));

    // Nothing can be asked of the response before it came.
    char early[8];
    DWORD earlyLength = sizeof(early);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(HttpQueryInfoA(fetch.request, HTTP_QUERY_STATUS_CODE, early, &earlyLength, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));

    Status sent = fetch.Send();
    EXPECT_EQ(sent.result, static_cast<DWORD_PTR>(TRUE));
    EXPECT_EQ(sent.error, 0u);
    EXPECT_EQ(fetch.Query(HTTP_QUERY_STATUS_CODE), "200");
    // The 200 answer carries no Location header, so the query fails and its error number comes
    // back as text.
    EXPECT_EQ(fetch.Query(HTTP_QUERY_LOCATION), "<error 12150>");

    // A buffer without room for the terminator is refused with the size needed.
    char small[3];
    // "200" takes three characters and a terminator, so three bytes are one too few and the length
    // comes back as 4.
    DWORD length = sizeof(small);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(HttpQueryInfoA(fetch.request, HTTP_QUERY_STATUS_CODE, small, &length, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 4u);

    EXPECT_EQ(fetch.ReadAll(), "hello world");
    EXPECT_EQ(target, "/page?x=1");
    EXPECT_EQ(agent, "Ombrix-test");
    EXPECT_EQ(pragma, "no-cache");
    EXPECT_EQ(host, "site.test");
    // The byte counts announced add up to the body. They are announced from
    // the platform's thread, which may still be at it when a read that found
    // the bytes already buffered has returned.
    auto announcedBytes = [&] {
        DWORD total = 0;
        for (const Status& s : fetch.recorder.Snapshot()) {
            if (s.status == INTERNET_STATUS_RESPONSE_RECEIVED) total += static_cast<DWORD>(s.result);
        }
        return total;
    };
    // Waits for at least 11 and then compares exactly, so that both missing bytes and bytes
    // counted twice are caught.
    EXPECT_TRUE(ombrix::test::WaitFor([&] { return announcedBytes() >= 11u; }, 10));
    EXPECT_EQ(announcedBytes(), 11u);
}

TEST(WinInet, LargeBodyArrivesWhole) {
    TempDevice device;
    LoopbackServer server;
    // 3145745 bytes: 768 full chunks of 4096 and 17 more, so the last read cannot fill its buffer.
    std::string big(3 * 1024 * 1024 + 17, 'x');
    // Puts a changing letter every 4099 bytes, 'a' at 0, 'b' at 4099 and so on. The step differs
    // from the 4096-byte chunk, so a chunk lost, repeated or swapped shows up in the comparison.
    for (size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('a' + (i / 4099) % 26);
    server.server.Get("/big", [&](const loopback::Request&, loopback::Response& res) { res.set_content(big, "video/x-flv"); });
    server.Start();
    WriteHostTable(device, HostLine(server.port(), "site.test"));

    AsyncRequest fetch(L"site.test", L"/big");
    ASSERT_EQ(fetch.Send().result, static_cast<DWORD_PTR>(TRUE));
    std::this_thread::sleep_for(100ms);  // let the transfer fill its buffer and pause
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 3 MB.
    EXPECT_TRUE(fetch.ReadAll() == big);
}

TEST(WinInet, FailuresCarryTheDeviceNumbers) {
    TempDevice device;
    LoopbackServer server;
    server.server.Get("/stall", [&](const loopback::Request&, loopback::Response& res) {
        server.Stall();
        res.set_content("late", "text/plain");
    });
    server.server.Get("/secure", [](const loopback::Request&, loopback::Response& res) {
        res.set_redirect("https://site.test/x");
    });
    server.Start();
    // A port with no listener, for the row that expects the connection to be refused.
    int closedPort = ClosedPort();
    WriteHostTable(device, HostLine(server.port(), "site.test") + HostLine(closedPort, "closed.test"));
    CeSeamSetWaitScale(0.002);  // 120 s of silence -> 240 ms

    struct Case {
        const wchar_t* server;
        const wchar_t* path;
        DWORD error;
    } cases[] = {
        {L"nosuch.invalid", L"/", ERROR_INTERNET_NAME_NOT_RESOLVED},
        {L"closed.test", L"/", ERROR_INTERNET_CANNOT_CONNECT},
        {L"site.test", L"/stall", ERROR_INTERNET_TIMEOUT},
        {L"site.test", L"/secure", ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR},
        {L"bad@name.test", L"/", ERROR_INTERNET_NAME_NOT_RESOLVED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error);
        // Each row needs its own object, because Send waits for the first completion of its
        // recorder. Even a name that cannot be resolved first answers ERROR_IO_PENDING; the real
        // error arrives with the completion.
        AsyncRequest fetch(c.server, c.path);
        Status sent = fetch.Send();
        EXPECT_EQ(sent.result, static_cast<DWORD_PTR>(FALSE));
        EXPECT_EQ(sent.error, c.error);
    }
}

TEST(WinInet, ABodyCutShortFailsTheReadWhenTheCloseCame) {
    TempDevice device;
    LoopbackServer server;
    // 10 of 1000 announced bytes, then the connection closes: at once, or
    // only once the client's next read is pending.
    server.server.Get("/cut", [&](const loopback::Request& req, loopback::Response& res) {
        // Copied into the inner lambda, since the provider runs after this handler has returned
        // and a reference to the local would dangle.
        const bool late = req.has_param("late");
        res.set_content_provider(1000, "text/html", [&, late](size_t, size_t, loopback::DataSink& sink) {
            sink.write("0123456789", 10);
            // Holds the connection open after the ten bytes until the test calls Release.
            if (late) server.Stall();
            // Returning false ends the transfer with 990 announced bytes still owed.
            return false;
        });
    });
    server.Start();
    WriteHostTable(device, HostLine(server.port(), "site.test"));

    for (const wchar_t* path : {L"/cut", L"/cut?late=1"}) {
        // "/cut" has four characters, so path[4] is its terminator, while in the other path it is
        // the question mark.
        SCOPED_TRACE(testing::Message() << (path[4] ? "while a read is pending" : "before the read"));
        AsyncRequest fetch(L"site.test", path);
        ASSERT_EQ(fetch.Send().result, static_cast<DWORD_PTR>(TRUE));
        char chunk[64];
        std::string body;
        // Counts as ReadAll does, with the send as number 1. The loop is written out here because
        // ReadAll treats a failed read as a test failure, and this test needs one.
        size_t completes = 1;
        for (;;) {
            INTERNET_BUFFERSA buffers{};
            buffers.dwStructSize = sizeof(buffers);
            buffers.lpvBuffer = chunk;
            buffers.dwBufferLength = sizeof(chunk);
            if (InternetReadFileExA(fetch.request, &buffers, 0, 2)) {
                // Zero bytes with success would mean a regular end of the body, which must not be
                // reported after 10 of 1000 bytes.
                ASSERT_NE(buffers.dwBufferLength, 0u) << "a cut body read as complete";
                body.append(chunk, buffers.dwBufferLength);
                continue;
            }
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
            // Reached only while a read is pending. With all ten bytes collected that read can
            // only be waiting for more, so releasing the server now makes the close meet a waiting
            // read. Released earlier, the late case would turn into the other one.
            if (body.size() == 10) server.Release();
            Status done = fetch.recorder.WaitComplete(++completes);
            if (done.result) {
                ASSERT_NE(buffers.dwBufferLength, 0u) << "a cut body read as complete";
                body.append(chunk, buffers.dwBufferLength);
                continue;
            }
            EXPECT_EQ(done.error, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_ABORTED));
            EXPECT_EQ(buffers.dwBufferLength, 0u);
            break;
        }
        EXPECT_EQ(body, "0123456789");
    }
}

TEST(WinInet, RedirectsAreFollowedUnlessSwitchedOff) {
    TempDevice device;
    LoopbackServer server;
    server.server.Get("/a", [](const loopback::Request&, loopback::Response& res) { res.set_redirect("/b?q=1"); });
    server.server.Get("/b", [](const loopback::Request& req, loopback::Response& res) {
        // Echoes q, so the body "B 1" proves that the query in the redirect's address was carried
        // along.
        res.set_content("B " + req.get_param_value("q"), "text/plain");
    });
    server.Start();
    WriteHostTable(device, HostLine(server.port(), "site.test"));

    AsyncRequest followed(L"site.test", L"/a");
    ASSERT_EQ(followed.Send().result, static_cast<DWORD_PTR>(TRUE));
    EXPECT_EQ(followed.Query(HTTP_QUERY_STATUS_CODE), "200");
    EXPECT_EQ(followed.ReadAll(), "B 1");

    // With the flag the first answer is kept, so its status and its Location, unresolved as the
    // server sent it, can be queried.
    AsyncRequest kept(L"site.test", L"/a", INTERNET_FLAG_NO_AUTO_REDIRECT);
    ASSERT_EQ(kept.Send().result, static_cast<DWORD_PTR>(TRUE));
    EXPECT_EQ(kept.Query(HTTP_QUERY_STATUS_CODE), "302");
    EXPECT_EQ(kept.Query(HTTP_QUERY_LOCATION), "/b?q=1");
}

TEST(WinInet, ClosingARequestInFlightAbortsItAndNothingComesAfter) {
    TempDevice device;
    LoopbackServer server;
    server.server.Get("/stall", [&](const loopback::Request&, loopback::Response& res) {
        server.Stall();
        res.set_content("late", "text/plain");
    });
    server.Start();
    WriteHostTable(device, HostLine(server.port(), "site.test"));

    AsyncRequest fetch(L"site.test", L"/stall");
    EXPECT_FALSE(HttpSendRequestW(fetch.request, nullptr, 0, nullptr, 0));
    // Without this wait the close could come before the request had reached the server, and
    // nothing would be in flight.
    ASSERT_TRUE(server.WaitStalled());
    EXPECT_TRUE(InternetCloseHandle(fetch.request));
    {
        std::lock_guard hold(fetch.recorder.lock);
        // The aborted completion must have been delivered by the time the close returned: were it
        // to come after this point, afterClose would count it.
        fetch.recorder.closeReturned = true;
    }
    // Keeps the destructor from closing the handle a second time.
    fetch.request = nullptr;
    Status aborted = fetch.recorder.WaitComplete(1);
    EXPECT_EQ(aborted.error, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_ABORTED));
    server.Release();
    // Gives the answer just released time to cause a stray status before the count is checked.
    std::this_thread::sleep_for(200ms);
    // Declared after fetch and so destroyed before it: the lock is free again when the destructor
    // closes the handles.
    std::lock_guard hold(fetch.recorder.lock);
    EXPECT_EQ(fetch.recorder.afterClose, 0);
}

TEST(WinInet, UnregisteringTheCallbackStopsEveryStatus) {
    TempDevice device;
    LoopbackServer server;
    server.server.Get("/page", [](const loopback::Request&, loopback::Response& res) { res.set_content("x", "text/plain"); });
    server.Start();
    WriteHostTable(device, HostLine(server.port(), "site.test"));

    AsyncRequest fetch(L"site.test", L"/page");
    // Setting a callback answers with the one it replaces, here Record.
    EXPECT_EQ(InternetSetStatusCallbackW(fetch.session, nullptr), Record);
    {
        std::lock_guard hold(fetch.recorder.lock);
        // Here the flag marks the unregistering, so that any status of the send below counts as
        // one too many.
        fetch.recorder.closeReturned = true;
    }
    EXPECT_FALSE(HttpSendRequestW(fetch.request, nullptr, 0, nullptr, 0));
    std::this_thread::sleep_for(200ms);
    std::lock_guard hold(fetch.recorder.lock);
    EXPECT_EQ(fetch.recorder.afterClose, 0);
    // A bad handle gets its own answer, distinct from null, which stands for no earlier callback.
    EXPECT_EQ(InternetSetStatusCallbackW(reinterpret_cast<HINTERNET>(1), Record), INTERNET_INVALID_STATUS_CALLBACK);
}

TEST(WinInet, AProxyGetsTheAbsoluteAddressAndTheAgent) {
    TempDevice device;
    LoopbackServer proxy;
    std::string target;
    std::string agent;
    // Answers ahead of routing, since the request line a proxy receives holds a whole address,
    // which no route path would match. Handled stops any further dispatch.
    proxy.server.set_pre_routing_handler([&](const loopback::Request& req, loopback::Response& res) {
        target = req.target;
        agent = req.get_header_value("User-Agent");
        res.set_content("via proxy", "text/plain");
        return loopback::Server::HandlerResponse::Handled;
    });
    proxy.Start();
    std::wstring proxyName = L"127.0.0.1:" + std::to_wstring(proxy.port());
    // The offline test device lets a request out, even to a proxy, only for a host its table names.
    WriteHostTable(device, HostLine(proxy.port(), "far.example"));

    // The name far.example goes to the proxy as text. The expected target has no port, as 80 is
    // the default for http.
    AsyncRequest fetch(L"far.example", L"/watch?v=1", 0, INTERNET_OPEN_TYPE_PROXY, proxyName.c_str());
    ASSERT_EQ(fetch.Send().result, static_cast<DWORD_PTR>(TRUE));
    EXPECT_EQ(fetch.ReadAll(), "via proxy");
    EXPECT_EQ(target, "http://far.example/watch?v=1");
    EXPECT_EQ(agent, "Ombrix-test");
}

TEST(WinInet, WithoutTheAsyncFlagCallsComplete) {
    TempDevice device;
    LoopbackServer server;
    server.server.Get("/page", [](const loopback::Request&, loopback::Response& res) { res.set_content("sync body", "text/plain"); });
    server.Start();
    WriteHostTable(device, HostLine(server.port(), "site.test"));

    // No async flag, so each call returns only when its work is done; no callback is set and the
    // contexts are 0.
    HINTERNET session = InternetOpenW(L"agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectW(session, L"site.test", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestW(connection, L"GET", L"/page", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
    char chunk[64] = {};
    INTERNET_BUFFERSA buffers{};
    buffers.dwStructSize = sizeof(buffers);
    buffers.lpvBuffer = chunk;
    buffers.dwBufferLength = sizeof(chunk) - 1;
    ASSERT_TRUE(InternetReadFileExA(request, &buffers, 0, 0));
    EXPECT_EQ(std::string(chunk, buffers.dwBufferLength), "sync body");
    // The first read left 9 here, the length of "sync body", so the room has to be stated again.
    // The second read then succeeds with zero bytes, the end of the body.
    buffers.dwBufferLength = sizeof(chunk) - 1;
    ASSERT_TRUE(InternetReadFileExA(request, &buffers, 0, 0));
    EXPECT_EQ(buffers.dwBufferLength, 0u);
    // Closing the session closes what was opened under it.
    EXPECT_TRUE(InternetCloseHandle(session));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(WinInet, SeamsMakeTheOpeningCallsFail) {
    TempDevice device;
    for (const char* call : {"InternetOpenW", "InternetConnectW", "HttpOpenRequestW", "HttpSendRequestW"}) {
        SCOPED_TRACE(call);
        // Drops the failure set in the round before, so that exactly one call fails in each round.
        CeSeamReset();
        CeSeamFail(call, ERROR_NOT_ENOUGH_MEMORY, 0, 1);
        SetLastError(0xdeadbeef);
        HINTERNET session = InternetOpenW(L"a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
        // Each call is made only if the one before gave a handle. Nothing later can then overwrite
        // the last error of the call that failed.
        HINTERNET connection = session ? InternetConnectW(session, L"site.test", 80, nullptr, nullptr,
                                                          INTERNET_SERVICE_HTTP, 0, 0)
                                       : nullptr;
        HINTERNET request =
            connection ? HttpOpenRequestW(connection, L"GET", L"/", nullptr, nullptr, nullptr, 0, 0) : nullptr;
        BOOL sent = request ? HttpSendRequestW(request, nullptr, 0, nullptr, 0) : FALSE;
        EXPECT_FALSE(sent);
        // FALSE alone proves little for the send, as a pending asynchronous send returns it too;
        // the error number tells the two apart.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        // Closing the session also closes whatever was opened under it, so the other handles need
        // no call.
        if (session) InternetCloseHandle(session);
    }
}
