// Messages within one process: posting and the message loop, sending from
// another thread, paints and timers.
#include <ce/windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "temp_device.h"

using ombrix::test::TempDevice;

namespace {

std::atomic<std::thread::id> handledOn;
std::vector<UINT> received;

LRESULT CALLBACK LoopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_USER + 1:
        handledOn = std::this_thread::get_id();
        return static_cast<LRESULT>(wParam * 100 + lParam);
    case WM_PAINT:
    case WM_TIMER:
    case WM_USER + 2:
        received.push_back(msg);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_DESTROY:
        PostQuitMessage(7);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = LoopProc;
        wc.lpszClassName = L"Loop";
        RegisterClassW(&wc);
    }
    TempDevice device_;
};

TEST_F(MessageTest, PostedMessagesQuitAndPaintsReachTheLoopInOrder) {
    HWND hwnd = CreateWindowExW(0, L"Loop", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // hidden: no paint pending

    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));                    // now a paint is due
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 2, 1, 2));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));      // posted messages come before paints
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    DispatchMessageW(&msg);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    DispatchMessageW(&msg);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // one paint per invalidation

    // UpdateWindow paints a pending invalidation at once, and only then.
    ASSERT_TRUE(InvalidateRect(hwnd, nullptr, FALSE));
    ASSERT_TRUE(UpdateWindow(hwnd));
    ASSERT_TRUE(UpdateWindow(hwnd));
    EXPECT_EQ(received, (std::vector<UINT>{WM_USER + 2, WM_PAINT, WM_PAINT}));

    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(IsWindow(hwnd));
}

// A message sent from another thread runs on the window's thread, inside
// its message loop, and the sender gets the procedure's result.
TEST_F(MessageTest, SendFromAnotherThreadRunsOnOwnerThread) {
    std::atomic<HWND> window{nullptr};
    std::thread::id ownerId;
    std::thread owner([&] {
        ownerId = std::this_thread::get_id();
        HWND hwnd = CreateWindowExW(0, L"Loop", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        window = hwnd;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    });
    while (!window.load()) std::this_thread::yield();
    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 3, 4), 304);
    EXPECT_EQ(handledOn.load(), ownerId);
    // Another thread may not destroy it; asking it to close works.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
    owner.join();
    EXPECT_FALSE(IsWindow(window));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 3, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A thread that ends takes its windows with it.
TEST_F(MessageTest, WindowsOfAnEndedThreadAreGone) {
    HWND hwnd = nullptr;
    std::thread([&] {
        hwnd = CreateWindowExW(0, L"Loop", L"Worker", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }).join();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindowW(L"Loop", L"Worker"), nullptr);
}

TEST_F(MessageTest, TimerDeliversUntilKilled) {
    HWND hwnd = CreateWindowExW(0, L"Loop", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SetTimer(hwnd, 5, 10, nullptr), 5u);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_TRUE(KillTimer(hwnd, 5));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(KillTimer(hwnd, 5));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DestroyWindow(hwnd);
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));  // the quit its WM_DESTROY posted
}

}  // namespace
