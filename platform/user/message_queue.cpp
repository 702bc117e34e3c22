/*
 * Gives each thread a message queue and builds the send, post, get, dispatch and timer calls on
 * it. Another thread adds a sent or posted message under the queue's lock and then wakes the queue
 * through an eventfd; the owning thread takes the work out in FetchMessage or ServiceSentMessages.
 * A sender blocks until its message is marked done, yet runs messages sent to itself meanwhile.
 * Window procedures are called without a queue lock held, since they may send, post or set timers
 * themselves. Windows of other processes are reached through DeliverToOtherProcess.
 */
#include "message_queue.h"

#include "message_channel.h"
#include "window.h"
#include "window_table.h"

#include <ce_internal/seam_hooks.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ce::user {
namespace {

// Ends a thread's queue when the thread ends: its windows go away and
// whoever still waits for one of them gets 0.
void EndQueue(ThreadQueue& queue) {
    DropWindowsOfQueue(&queue);
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        // Set under the same lock that senders and posters hold when they test it, so nothing can
        // be added after the swap below and be left unanswered.
        queue.ended = true;
        pending.swap(queue.sent);
        queue.timers.clear();
        queue.posted.clear();
    }
    // Answered outside the lock. No result is written before done is set; the wake gets the sender
    // out of its poll.
    for (auto& message : pending) {
        auto replyTo = message->replyTo;
        message->done.store(true);
        if (replyTo) replyTo->Wake();
    }
}

// Its thread_local instance is destroyed when the thread exits, which is what triggers EndQueue.
// Threads that never asked for a queue have nothing to end.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (queue) EndQueue(*queue);
    }
};

thread_local QueueHolder currentQueue;

bool InRange(UINT msg, UINT low, UINT high) {
    // Both bounds 0 mean no filter. With 0x100 and 0x108, message 0x104 passes and 0x113 doesn't.
    return (low == 0 && high == 0) || (msg >= low && msg <= high);
}

// Whether a message for `hwnd` passes the window filter of GetMessageW.
bool ForWindow(HWND hwnd, HWND filter) {
    if (!filter) return true;
    // A filter of -1 selects messages posted to the thread itself, which carry no window.
    if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
    return hwnd == filter;
}

// The next message for GetMessageW and PeekMessageW, in the device's order:
// sent messages are run first, then posted messages, the quit request,
// paints and timers. Waits for one when `wait` is set.
bool FetchMessage(MSG* out, HWND filter, UINT low, UINT high, bool remove, bool wait) {
    auto queue = CurrentQueue();
    for (;;) {
        // Repeated on each pass, so a thread blocked in GetMessageW still answers senders. These
        // messages go straight to their procedures and are not returned to the caller.
        ServiceSentMessages(*queue);
        std::chrono::steady_clock::time_point nextDue = std::chrono::steady_clock::time_point::max();
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            for (auto it = queue->posted.begin(); it != queue->posted.end(); ++it) {
                // Messages that don't match keep their place and order for a later call with
                // another filter.
                if (!ForWindow(it->hwnd, filter) || !InRange(it->message, low, high)) continue;
                *out = *it;
                if (remove) queue->posted.erase(it);
                return true;
            }
            // Quit is a flag and not a queue entry, so matching posted messages come out first
            // even if they were posted after PostQuitMessage. The window and range filters don't
            // apply to it.
            if (queue->quit) {
                *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, GetTickCount(), {0, 0}};
                if (remove) queue->quit = false;
                return true;
            }
        }
        // Called between the two locked blocks, so the queue's lock is not held while the window
        // code looks for a pending paint.
        if (InRange(WM_PAINT, low, high))
            if (HWND painted = TakePendingPaint(queue.get(), filter, remove)) {
                *out = MSG{painted, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
                return true;
            }
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            auto now = std::chrono::steady_clock::now();
            for (auto& timer : queue->timers) {
                if (!ForWindow(timer.hwnd, filter) || !InRange(WM_TIMER, low, high)) continue;
                if (timer.due <= now) {
                    *out = MSG{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), GetTickCount(),
                               {0, 0}};
                    // The next due time counts from now and not from the missed one, so late ticks
                    // merge. With a 100 ms interval, a timer due at 1000 and fetched at 1250 gives
                    // one message and is next due at 1350. A peek without removal leaves it due.
                    if (remove) timer.due = now + timer.interval;
                    return true;
                }
                // Only timers that pass the filter shorten the wait; others could not produce a
                // message for this call.
                nextDue = std::min(nextDue, timer.due);
            }
        }
        if (!wait) return false;
        int timeout = -1;
        if (nextDue != std::chrono::steady_clock::time_point::max()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextDue - std::chrono::steady_clock::now());
            // The cast drops fractions, so one is added to avoid waking just before the timer is
            // due: 4.7 ms left becomes 4, then 5. If the due time has passed meanwhile, the
            // maximum keeps the value from going negative, which poll would take as no limit.
            timeout = static_cast<int>(std::max<long long>(left.count() + 1, 0));
        }
        // The result doesn't matter: after a wake, a timeout or an interruption the next pass
        // looks at everything again.
        queue->Wait(-1, timeout);
    }
}

}  // namespace

// Non-blocking, so draining it cannot hang when the counter is already 0.
ThreadQueue::ThreadQueue() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadQueue::~ThreadQueue() {
    if (wakeFd_ >= 0) close(wakeFd_);
}

// The eventfd counter keeps the signal, so a wake that comes just before the owner starts to poll
// is not lost. Add the work first and wake afterwards.
void ThreadQueue::Wake() {
    uint64_t one = 1;
    while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Returns true only when extraFd has something to read or was closed. Wakes, timeouts and
// interrupted polls all give false, so callers must check their own condition again. A negative
// timeoutMs waits without limit.
bool ThreadQueue::Wait(int extraFd, int timeoutMs) {
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {extraFd, POLLIN, 0}};
    int count = extraFd >= 0 ? 2 : 1;
    if (poll(fds, static_cast<nfds_t>(count), timeoutMs) <= 0) return false;
    if (fds[0].revents & POLLIN) {
        uint64_t drained;
        // One read resets the counter, so three wakes may end only one wait. Callers therefore
        // have to empty the queue and not count wakes.
        while (read(wakeFd_, &drained, sizeof drained) < 0 && errno == EINTR) {
        }
    }
    return count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
}

// Creates the queue on a thread's first use. It is shared because windows and waiting messages
// refer to it and may outlive the thread.
std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (!currentQueue.queue) currentQueue.queue = std::make_shared<ThreadQueue>();
    return currentQueue.queue;
}

void ServiceSentMessages(ThreadQueue& queue) {
    for (;;) {
        std::shared_ptr<SentMessage> message;
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            if (queue.sent.empty()) return;
            message = queue.sent.front();
            // Taken out before it is run, so a nested call from the window procedure goes on with
            // the next message and doesn't run this one twice.
            queue.sent.pop_front();
        }
        LRESULT result = 0;
        // The window may have been destroyed while the message waited; the sender then gets 0.
        if (LocalWindow(message->window->hwnd))
            result = CallProcedure(message->window, message->msg, message->wParam, message->lParam);
        message->result = result;
        auto replyTo = message->replyTo;
        // Must come after the result is stored, because the sender reads result as soon as it sees
        // done.
        message->done.store(true);
        if (replyTo) replyTo->Wake();
    }
}

bool SendToLocalWindow(const std::shared_ptr<Window>& window, UINT msg, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) {
    auto self = CurrentQueue();
    // On the owning thread the procedure is called directly, ahead of anything already queued.
    if (window->owner == self) {
        *result = CallProcedure(window, msg, wParam, lParam);
        return true;
    }
    // Shared between both threads, since the receiver still uses it after setting done, when the
    // sender may already have returned.
    auto message = std::make_shared<SentMessage>();
    message->window = window;
    message->msg = msg;
    message->wParam = wParam;
    message->lParam = lParam;
    message->replyTo = self;
    {
        std::lock_guard<std::mutex> hold(window->owner->lock);
        if (window->owner->ended) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        window->owner->sent.push_back(message);
    }
    window->owner->Wake();
    // Waiting, this thread still runs what others send to it, so that two
    // threads sending to each other cannot lock up.
    while (!message->done.load()) {
        ServiceSentMessages(*self);
        // Needed because the messages just run may have waited themselves and drained the wake
        // meant for this one. Without the second test the wait below could sleep for good.
        if (message->done.load()) break;
        self->Wait(-1, -1);
    }
    *result = message->result;
    return true;
}

bool PostToLocalWindow(const std::shared_ptr<Window>& window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Without a window the message goes to the calling thread's own queue, with a null hwnd.
    auto queue = window ? window->owner : CurrentQueue();
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        if (queue->ended) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        queue->posted.push_back(MSG{window ? window->hwnd : nullptr, msg, wParam, lParam, GetTickCount(), {0, 0}});
    }
    queue->Wake();
    return true;
}

// Removes timers only; messages already posted for the window stay in the queue.
void DropTimersOf(ThreadQueue& queue, HWND hwnd) {
    std::lock_guard<std::mutex> hold(queue.lock);
    std::erase_if(queue.timers, [hwnd](const Timer& timer) { return timer.hwnd == hwnd; });
}

}  // namespace ce::user

using namespace ce::user;

// Sends a message and returns the window procedure's result, waiting for it
// when the window belongs to another thread or process.
extern "C" LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (auto window = LocalWindow(hWnd)) {
        LRESULT result = 0;
        return SendToLocalWindow(window, Msg, wParam, lParam, &result) ? result : 0;
    }
    // A handle that belongs to this process but was not found above is a window that no longer
    // exists, so it fails here instead of connecting to our own port.
    auto entry = hWnd && ProcessOfWindow(hWnd) != getpid() ? LookupWindow(hWnd) : std::nullopt;
    if (!entry) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT result = 0;
    return DeliverToOtherProcess(*entry, Msg, wParam, lParam, false, &result) ? result : 0;
}

// Queues a message for a window (NULL: the calling thread) and returns at once.
extern "C" BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!hWnd) return PostToLocalWindow(nullptr, Msg, wParam, lParam);
    if (auto window = LocalWindow(hWnd)) return PostToLocalWindow(window, Msg, wParam, lParam);
    auto entry = ProcessOfWindow(hWnd) != getpid() ? LookupWindow(hWnd) : std::nullopt;
    if (!entry) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    LRESULT ignored = 0;
    // For a window of another process this waits until that process confirms the message was
    // queued, and runs messages sent to this thread meanwhile.
    return DeliverToOtherProcess(*entry, Msg, wParam, lParam, true, &ignored);
}

// Waits for the next message of the calling thread; FALSE for WM_QUIT.
extern "C" BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg || (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !LocalWindow(hWnd))) {
        SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        // A third value besides TRUE and FALSE: errors give -1, which a plain nonzero test takes
        // for a message.
        return -1;
    }
    // With wait set, FetchMessage returns only once it has a message, so its result needs no
    // check.
    FetchMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, true);
    return lpMsg->message != WM_QUIT;
}

// Takes (PM_REMOVE) or looks at the next message without waiting.
extern "C" BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                    UINT wRemoveMsg) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return FetchMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, false);
}

// Keyboard translation: there is no keyboard input to translate here.
extern "C" BOOL WINAPI TranslateMessage(const MSG*) {
    return FALSE;
}

// Hands a message taken from the queue to its window procedure (or timer procedure).
extern "C" LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // FetchMessage puts the timer procedure in lParam. When there is one it is called in place of
    // the window procedure, and no window is looked up.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        return 0;
    }
    // Messages posted to the thread have no procedure to run; the caller's loop must handle them
    // itself.
    if (!lpMsg->hwnd) return 0;
    auto window = LocalWindow(lpMsg->hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CallProcedure(window, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// Asks the calling thread's message loop to end with an exit code.
extern "C" VOID WINAPI PostQuitMessage(int nExitCode) {
    auto queue = CurrentQueue();
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->quit = true;
        // A second call before the quit is fetched replaces the exit code.
        queue->quitCode = nExitCode;
    }
    queue->Wake();
}

// Starts (or restarts) a timer that delivers WM_TIMER every uElapse ms
// (scaled by the test seams like every finite wait).
extern "C" UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    std::shared_ptr<ThreadQueue> queue;
    if (hWnd) {
        auto window = LocalWindow(hWnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // The timer is kept in the queue of the window's owner, so WM_TIMER arrives there even
        // when another thread sets it.
        queue = window->owner;
    } else {
        queue = CurrentQueue();
    }
    static std::atomic<UINT_PTR> nextThreadTimer{0x7000};
    // Without a window nIDEvent is ignored and each call takes a new number, 0x7000, then 0x7001,
    // shared by all threads. KillTimer needs the returned value.
    UINT_PTR id = hWnd ? nIDEvent : nextThreadTimer.fetch_add(1);
    // At least 1 ms: with an interval of 0 the timer would be due again on every fetch.
    auto interval = std::chrono::milliseconds(std::max<DWORD>(CeSeamScaleWait(uElapse), 1));
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        // Setting the same window and id again replaces the old timer, along with its interval and
        // procedure.
        std::erase_if(queue->timers, [&](const Timer& timer) { return timer.hwnd == hWnd && timer.id == id; });
        queue->timers.push_back(Timer{hWnd, id, interval, std::chrono::steady_clock::now() + interval, lpTimerFunc});
    }
    // The owner may be asleep with a timeout worked out before this timer existed, so it has to
    // compute a new one.
    queue->Wake();
    return hWnd && id == 0 ? 1 : id;
}

// Stops a timer.
extern "C" BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    std::shared_ptr<ThreadQueue> queue;
    if (hWnd) {
        auto window = LocalWindow(hWnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue = window->owner;
    } else {
        // Timers without a window can be stopped only by the thread that set them, because only
        // its own queue is searched.
        queue = CurrentQueue();
    }
    std::lock_guard<std::mutex> hold(queue->lock);
    // No wake is needed: an owner that sleeps until the old due time finds nothing then and waits
    // again.
    size_t removed = std::erase_if(queue->timers, [&](const Timer& timer) {
        return timer.hwnd == hWnd && timer.id == uIDEvent;
    });
    if (removed) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
