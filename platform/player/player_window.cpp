/*
 * Opens the player's window and pumps its messages until it is gone. Closing takes one path:
 * WM_CLOSE, sent from outside or posted by the timer thread, destroys the window, and WM_DESTROY
 * then posts the quit message that ends the loop. The window has to be created first, since that
 * sets the log the other parts write to.
 */
#include "player_window.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Borrowed, not owned: the log given to CreatePlayerWindow must outlive the window and the timer.
const PlayerLog* windowLog = nullptr;

LRESULT CALLBACK PlayerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            windowLog->write("close");
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Closes `window` after `seconds` unless told to stop waiting first.
class ExitTimer {
public:
    ExitTimer(HWND window, int seconds) {
        if (seconds <= 0) return;
        thread_ = std::thread([this, window, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            // True means the destructor ended the wait early; false means the time ran out, and
            // the window is closed.
            if (wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopped_; })) return;
            windowLog->write("exit after " + std::to_string(seconds) + " s");
            // Posted rather than destroyed here, because DestroyWindow works only on the thread
            // that created the window.
            PostMessageW(window, WM_CLOSE, 0, 0);
        });
    }
    ~ExitTimer() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace

HWND CreatePlayerWindow(const PlayerLog& log) {
    windowLog = &log;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = PlayerWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TCPMP_Win";
    if (!RegisterClassW(&windowClass)) return nullptr;
    return CreateWindowExW(0, L"TCPMP_Win", L"TCPMP", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, windowClass.hInstance, nullptr);
}

void RunPlayerWindow(HWND window, int exitAfterSeconds) {
    ExitTimer timer(window, exitAfterSeconds);
    MSG message;
    // Zero is WM_QUIT and -1 an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
