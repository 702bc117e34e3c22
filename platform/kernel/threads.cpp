// Threads: CreateThread on POSIX threads. A thread's object records its
// exit code and stays waitable through its handles after the thread ended.
#include <ce/winbase.h>
#include <ce_internal/seam_hooks.h>
#include <ce_internal/threads.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "kernel_objects.h"

namespace ce::kernel {
namespace {

// The running thread and its handles share this object. Once the thread exists, id, suspended,
// done and the exit code change only under WaitLock().
struct ThreadObject : Waitable {
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    DWORD id = 0;          // known once the thread runs
    bool suspended = false;
    bool done = false;
    bool exitCodeSet = false;  // ExitThread gave the code
    DWORD exitCode = STILL_ACTIVE;

    bool Signaled() override { return done; }
};

std::atomic<int> liveThreads{0};
// Stays null on a thread that RunThread did not start, such as the main thread; ExitThread then
// has no object to record a code in.
thread_local ThreadObject* currentThread = nullptr;

// Marks the thread ended on every way out: return or ExitThread's unwinding.
struct EndOfThread {
    ThreadObject* thread;
    DWORD result = STILL_ACTIVE;
    ~EndOfThread() {
        {
            // The end flag, the final code and the count change under one lock, so a waiter that
            // sees done also sees the final exit code.
            std::lock_guard guard(WaitLock());
            thread->done = true;
            // A code from ExitThread wins over result. After ExitThread(7) the start routine never
            // returned, so result is still STILL_ACTIVE, but exitCodeSet keeps the 7.
            if (!thread->exitCodeSet) thread->exitCode = result;
            liveThreads.fetch_sub(1);
        }
        WaitChanged();
    }
};

void* RunThread(void* arg) {
    // The thread holds its own reference until it has ended.
    std::shared_ptr<ThreadObject> self(std::move(*static_cast<std::shared_ptr<ThreadObject>*>(arg)));
    delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
    {
        std::unique_lock lock(WaitLock());
        // Published before the suspension wait below: CreateThread blocks until id is nonzero, and
        // a suspended thread can only be resumed through the handle CreateThread has yet to
        // return.
        self->id = static_cast<DWORD>(syscall(SYS_gettid));
        WaitChanged();
        WaitCondition().wait(lock, [&] { return !self->suspended; });
    }
    currentThread = self.get();
    // Declared after self and so destroyed before it, which keeps the object alive while the
    // destructor writes to it.
    EndOfThread end{self.get()};
    end.result = self->start(self->parameter);
    return nullptr;
}

}  // namespace
}  // namespace ce::kernel

namespace ce {

int LiveThreadCount() { return kernel::liveThreads.load(); }

// Returns whether the count reached zero within the time. A calling thread that came from
// CreateThread is counted too, so with INFINITE it would wait for itself.
bool WaitForLiveThreads(DWORD ms) {
    std::unique_lock lock(kernel::WaitLock());
    auto none = [] { return kernel::liveThreads.load() == 0; };
    if (ms == INFINITE) {
        kernel::WaitCondition().wait(lock, none);
        return true;
    }
    return kernel::WaitCondition().wait_for(lock, std::chrono::milliseconds(ms), none);
}

}  // namespace ce

using namespace ce::kernel;

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    DWORD error = 0;
    if (CeSeamShouldFail("CreateThread", &error)) {
        SetLastError(error);
        return nullptr;
    }
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->start = lpStartAddress;
    thread->parameter = lpParameter;
    thread->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins these threads; waiting for one goes through its ThreadObject, so the system can
    // free the pthread as soon as it ends.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The host's default stack is larger than any the device offers; only a
    // larger request changes it.
    size_t defaultStack = 0;
    pthread_attr_getstacksize(&attr, &defaultStack);
    if (dwStackSize > defaultStack) pthread_attr_setstacksize(&attr, dwStackSize);

    // Counted before the thread starts, because a short thread may end, and subtract itself,
    // before pthread_create returns here.
    liveThreads.fetch_add(1);
    auto* arg = new std::shared_ptr<ThreadObject>(thread);
    pthread_t pthread;
    const int rc = pthread_create(&pthread, &attr, RunThread, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // RunThread never ran, so the reference meant for it is still ours to free, and the count
        // has to be taken back.
        delete arg;
        liveThreads.fetch_sub(1);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        std::unique_lock lock(WaitLock());
        WaitCondition().wait(lock, [&] { return thread->id != 0; });
    }
    // Needs no lock: id is written once, and the wait above has already seen it.
    if (lpThreadId) *lpThreadId = thread->id;
    return NewHandle(thread);
}

void WINAPI ExitThread(DWORD dwExitCode) {
    if (ThreadObject* self = currentThread) {
        std::lock_guard guard(WaitLock());
        self->exitCode = dwExitCode;
        self->exitCodeSet = true;
    }
    pthread_exit(nullptr);  // unwinds the thread, running EndOfThread
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = LookupAs<ThreadObject>(hThread);
    if (!thread) return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(WaitLock());
    *lpExitCode = thread->exitCode;
    return TRUE;
}

// Suspension is a flag and not a depth: the first call on a suspended thread returns 1 and lets it
// run, further calls return 0. A handle that is no thread gives -1.
DWORD WINAPI ResumeThread(HANDLE hThread) {
    auto thread = LookupAs<ThreadObject>(hThread);
    if (!thread) return static_cast<DWORD>(-1);
    DWORD previous;
    {
        std::lock_guard guard(WaitLock());
        previous = thread->suspended ? 1 : 0;
        thread->suspended = false;
    }
    WaitChanged();
    return previous;
}

HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

}  // extern "C"
