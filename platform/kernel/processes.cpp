// Processes of the device: programs at device paths started as host
// processes, with their command line as one argument and the device in
// their environment. Every child is reaped by a thread of its own, which
// records its exit code, so none lingers as a zombie.
#include <ce/winbase.h>
#include <ce_internal/device.h>
#include <ce_internal/process_events.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>
#include <ce_internal/text.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "device_processes.h"
#include "host_errors.h"
#include "kernel_objects.h"
#include "kernel_seams.h"

extern char** environ;

namespace ce::kernel {
namespace {

struct ProcessObject : Waitable {
    pid_t pid = 0;
    int pidfd = -1;
    bool child = false;      // ours: the reaper thread records its end
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    bool terminated = false;  // TerminateProcess gave the exit code
    DWORD terminateCode = 0;

    ~ProcessObject() override {
        if (pidfd >= 0) close(pidfd);
    }
    bool Signaled() override {
        if (!ended && !child && pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            if (poll(&p, 1, 0) == 1) {
                // Not our child: its status went to its parent; only our own kill tells a code.
                ended = true;
                exitCode = terminated ? terminateCode : 0;
            }
        }
        return ended;
    }
    bool NeedsPolling() const override { return !child; }
};

// Our children by process id, for OpenProcess on one of them.
std::map<pid_t, std::weak_ptr<ProcessObject>>& Children() {
    return ProcessWide<struct ChildrenTag, std::map<pid_t, std::weak_ptr<ProcessObject>>>();
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

void Reap(std::shared_ptr<ProcessObject> process) {
    int status = 0;
    while (waitpid(process->pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard guard(WaitLock());
        process->ended = true;
        if (WIFEXITED(status)) process->exitCode = static_cast<DWORD>(WEXITSTATUS(status));
        else if (process->terminated) process->exitCode = process->terminateCode;
        else process->exitCode = 128 + static_cast<DWORD>(WTERMSIG(status));
        Children().erase(process->pid);
    }
    WaitChanged();
}

// The environment of a child: ours, with this device and the wait scale.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "OMBRIX_DEVICE=", 14) == 0 || std::strncmp(*e, "OMBRIX_WAIT_SCALE=", 18) == 0) continue;
        env.emplace_back(*e);
    }
    env.push_back("OMBRIX_DEVICE=" + ce::DeviceRoot());
    char scale[64];
    std::snprintf(scale, sizeof scale, "%.17g", WaitScale());
    env.push_back(std::string("OMBRIX_WAIT_SCALE=") + scale);
    return env;
}

[[noreturn]] void EndThisProcess(UINT code) {
    std::fflush(nullptr);
    _exit(static_cast<int>(code));
}

bool IsCurrentProcess(HANDLE h) { return h == GetCurrentProcess(); }

std::atomic<ce::ProcessObserver> processObserver{nullptr};

}  // namespace
}  // namespace ce::kernel

using namespace ce::kernel;

extern "C" {

// pszCurDir, the security attributes, the creation flags and the start-up
// record are accepted and ignored, as the device ignores most of them.
BOOL WINAPI CreateProcessW(LPCWSTR pszImageName, LPWSTR pszCmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION pProcInfo) {
    DWORD error = 0;
    if (CeSeamShouldFail("CreateProcessW", &error)) {
        SetLastError(error);
        return FALSE;
    }
    if (!pszImageName || !*pszImageName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string program = ce::HostPath(pszImageName);
    struct stat st;
    if (program.empty() || stat(program.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }

    const std::string commandLine = pszCmdLine ? ce::ToUtf8(pszCmdLine) : std::string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    if (!commandLine.empty()) argv.push_back(const_cast<char*>(commandLine.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = ChildEnvironment();
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Device programs have no console.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // A process group of its own: Ctrl-C typed at the starter's terminal is
    // not meant for a player it started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    auto process = std::make_shared<ProcessObject>();
    process->child = true;
    pid_t pid = 0;
    int rc;
    {
        // The reaper must not miss a child that ends at once.
        std::lock_guard guard(WaitLock());
        rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
        if (rc == 0) {
            process->pid = pid;
            Children()[pid] = process;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // The exec's own failure, reported before posix_spawn returned.
        SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND
                     : (rc == ENOEXEC || rc == EACCES) ? ERROR_BAD_EXE_FORMAT
                                                       : ErrorFromErrno(rc));
        return FALSE;
    }
    process->pidfd = PidfdOpen(pid);
    std::thread(Reap, process).detach();

    HANDLE processHandle = NewHandle(process);
    HANDLE threadHandle = NewHandle(process);  // the main thread ends with the process
    if (pProcInfo) {
        pProcInfo->hProcess = processHandle;
        pProcInfo->hThread = threadHandle;
        pProcInfo->dwProcessId = static_cast<DWORD>(pid);
        pProcInfo->dwThreadId = static_cast<DWORD>(pid);
    } else {
        CloseHandle(processHandle);
        CloseHandle(threadHandle);
    }
    if (ce::ProcessObserver tell = processObserver.load())
        tell(static_cast<DWORD>(pid), pszImageName, pszCmdLine ? pszCmdLine : L"");
    return TRUE;
}

// Only processes of this device can be opened: any other id is unknown here.
HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    DWORD error = 0;
    if (CeSeamShouldFail("OpenProcess", &error)) {
        SetLastError(error);
        return nullptr;
    }
    const auto pid = static_cast<pid_t>(dwProcessId);
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        std::lock_guard guard(WaitLock());
        auto it = Children().find(pid);
        if (it != Children().end()) {
            if (auto child = it->second.lock()) return NewHandle(child);
        }
    }
    if (!IsDeviceProcess(pid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto process = std::make_shared<ProcessObject>();
    process->pid = pid;
    process->pidfd = PidfdOpen(pid);
    if (process->pidfd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewHandle(process);
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    if (IsCurrentProcess(hProcess)) EndThisProcess(uExitCode);
    auto process = LookupAs<ProcessObject>(hProcess);
    if (!process) return FALSE;
    if (process->pid == getpid()) EndThisProcess(uExitCode);
    {
        std::lock_guard guard(WaitLock());
        if (process->Signaled()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        process->terminated = true;
        process->terminateCode = uExitCode;
    }
    const int rc = process->pidfd >= 0 ? static_cast<int>(syscall(SYS_pidfd_send_signal, process->pidfd, SIGKILL, nullptr, 0))
                                       : kill(process->pid, SIGKILL);
    if (rc != 0 && errno != ESRCH) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsCurrentProcess(hProcess)) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto process = LookupAs<ProcessObject>(hProcess);
    if (!process) return FALSE;
    std::lock_guard guard(WaitLock());
    process->Signaled();
    *lpExitCode = process->exitCode;
    return TRUE;
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

void WINAPI ExitProcess(UINT uExitCode) { EndThisProcess(uExitCode); }

}  // extern "C"

namespace ce {

void SetProcessObserver(ProcessObserver observer) {
    ce::kernel::processObserver.store(observer);
}

}  // namespace ce
