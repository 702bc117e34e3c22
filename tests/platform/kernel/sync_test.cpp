// Threads, events and waits.
#include <ce/tlhelp32.h>
#include <ce/windows.h>
#include <ce_internal/threads.h>
#include <gtest/gtest.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

namespace {

// The exit code is the pointer value itself, cut to a DWORD, so a case picks its code by passing 5
// as the parameter.
DWORD WINAPI ReturnParameter(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

// ExitThread does not return, so no return statement follows it and 77 can become the exit code
// only through that call.
DWORD WINAPI ExitThroughExitThread(LPVOID) {
    ExitThread(77);
}

// Waits on the event it is given, then reports its own thread id.
DWORD WINAPI WaitThenReportId(LPVOID event) {
    // Blocking here keeps the thread alive until the test sets the event, so the checks made on a
    // running thread do not race with its end.
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return GetCurrentThreadId();
}

}  // namespace

TEST(Threads, ExitCodesComeFromReturnOrExitThread) {
    struct Case {
        LPTHREAD_START_ROUTINE routine;
        LPVOID parameter;
        DWORD expected;
    } cases[] = {
        {ReturnParameter, reinterpret_cast<LPVOID>(5), 5},
        {ExitThroughExitThread, nullptr, 77},
    };
    for (const Case& c : cases) {
        HANDLE thread = CreateThread(nullptr, 0, c.routine, c.parameter, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        // The handle stays waitable and knows the code after the thread ended.
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
        // This start value differs from both expected codes, so a call that succeeds without
        // writing the code is still caught.
        DWORD code = 0xdeadbeef;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, c.expected);
        EXPECT_TRUE(CloseHandle(thread));
    }
}

TEST(Threads, RunningThreadIsStillActiveAndReportsItsId) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitThenReportId, go, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // Two threads exist here, but the one running the test is not counted. Any other thread left
    // running would break this check.
    EXPECT_EQ(ce::LiveThreadCount(), 1);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    // The handle of a running thread is not signalled, so a short wait on it runs out.
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);

    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    // The code is the id the thread read for itself, and it must equal the one CreateThread wrote
    // to the creator.
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, id);
    EXPECT_TRUE(ce::WaitForLiveThreads(5000));
    CloseHandle(thread);
    CloseHandle(go);
}

TEST(Events, AutoResetWakesOneWaitManualResetStaysSet) {
    // The second argument chooses manual reset and the third the first state, so both events start
    // set and differ only in how a wait treats them.
    HANDLE autoEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE manualEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    // The wait before this one took the signal and cleared the event, so nothing is left for a
    // second.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manualEvent));
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
    CloseHandle(autoEvent);
    CloseHandle(manualEvent);
}

TEST(Waits, TimeOutAfterAboutTheirLengthOrWakeWhenSet) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 100), WAIT_TIMEOUT);
    // The bound is 5 ms under the 100 asked for, which leaves room for small differences between
    // the two clocks.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(95));

    // The 30 ms normally let the main thread enter its wait first. If the set comes earlier, the
    // auto-reset event stays set until the wait takes it, so either order passes.
    HANDLE setter = CreateThread(
        nullptr, 0,
        [](LPVOID e) -> DWORD {
            Sleep(30);
            SetEvent(static_cast<HANDLE>(e));
            return 0;
        },
        event, 0, nullptr);
    start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    // The wait above can return while the setter is still inside SetEvent, so the thread must end
    // before the event is closed.
    WaitForSingleObject(setter, INFINITE);
    CloseHandle(setter);
    CloseHandle(event);
}

TEST(Waits, MultipleObjectsReportTheFirstSignalled) {
    HANDLE events[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                        CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    // With TRUE all three must be set at once, and only the last one is.
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(events[0]);
    SetEvent(events[1]);
    // This relies on manual reset: the first wait reported events[2] without clearing it. When all
    // are waited for, success is plain WAIT_OBJECT_0 and carries no index.
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_OBJECT_0);
    for (HANDLE e : events) CloseHandle(e);
}

TEST(Handles, BadAndClosedHandlesFail) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    struct Case {
        HANDLE handle;
    } cases[] = {{event}, {nullptr}, {INVALID_HANDLE_VALUE}, {reinterpret_cast<HANDLE>(0x12345)}};
    for (const Case& c : cases) {
        // The last error is overwritten before each call, so the code left by the previous failure
        // cannot pass for this one's.
        SetLastError(0xdeadbeef);
        EXPECT_EQ(WaitForSingleObject(c.handle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(SetEvent(c.handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(CloseHandle(c.handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

// FindClose is for search handles and CloseToolhelp32Snapshot for snapshots; given an event, each
// must refuse it and leave it usable.
TEST(Handles, KindedCloseLeavesAHandleOfAnotherKindOpen) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(FindClose(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CloseToolhelp32Snapshot(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Still the same open event.
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(event));
}

TEST(Handles, ValuesAreNeverReused) {
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(first));
    HANDLE second = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(second, first);
    SetLastError(0xdeadbeef);
    // The second event is open and not set, so if the old value reached it this wait would give
    // WAIT_TIMEOUT instead of failing.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(second));
}
