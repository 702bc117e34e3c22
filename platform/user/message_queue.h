// The message queue of each thread: posted messages, messages sent to its
// windows by other threads and processes, timers and the quit flag. A
// thread services sent messages whenever it waits in GetMessageW,
// PeekMessageW or its own SendMessageW, as on the device.
#pragma once
#include <ce/windows.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace ce::user {

struct Window;

struct SentMessage {
    std::shared_ptr<Window> window;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    std::atomic<bool> done{false};
    std::shared_ptr<class ThreadQueue> replyTo;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::chrono::milliseconds interval;
    std::chrono::steady_clock::time_point due;
    TIMERPROC proc;
};

class ThreadQueue {
public:
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // Wakes the thread from its wait.
    void Wake();
    // Waits until woken, extraFd is readable, or timeoutMs (-1: no bound)
    // passes; returns true when extraFd is readable.
    bool Wait(int extraFd, int timeoutMs);

    std::mutex lock;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    bool ended = false;

private:
    int wakeFd_;
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// Runs the messages that other threads have sent to this thread's windows.
void ServiceSentMessages(ThreadQueue& queue);
// Delivers a message to a window of this process and returns the result:
// directly on the owning thread, else through the owner's queue, waiting
// for it. False (with last error set) when the window is gone.
bool SendToLocalWindow(const std::shared_ptr<Window>& window, UINT msg, WPARAM wParam, LPARAM lParam,
                       LRESULT* result);
// Queues a message for a window of this process (or the calling thread when window is null).
bool PostToLocalWindow(const std::shared_ptr<Window>& window, UINT msg, WPARAM wParam, LPARAM lParam);
// Forgets a destroyed window's timers.
void DropTimersOf(ThreadQueue& queue, HWND hwnd);

}  // namespace ce::user
