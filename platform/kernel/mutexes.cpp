// Mutexes. An unnamed mutex belongs to its process; a named one is one lock
// for every process of the device: beside the owning thread of this process
// it holds an exclusive lock on a file of the device's platform folder, which
// the host releases when the holder ends, however it ends.
#include <ce/winbase.h>
#include <ce_internal/device.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/text.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "host_errors.h"
#include "kernel_objects.h"

namespace ce::kernel {
namespace {

struct MutexObject : Waitable {
    DWORD owner = 0;     // thread id of the owner in this process, 0 when none here
    DWORD count = 0;     // how often the owner has taken it
    int lockFile = -1;   // named: the device-wide lock file
    bool fileLocked = false;

    ~MutexObject() override {
        if (lockFile >= 0) close(lockFile);  // also drops the device-wide lock
    }
    bool Signaled() override {
        const DWORD self = GetCurrentThreadId();
        if (owner != 0 && owner != self) return false;
        if (lockFile < 0 || fileLocked) return true;
        // Taken here, in the look itself, so that no other process can come between.
        fileLocked = flock(lockFile, LOCK_EX | LOCK_NB) == 0;
        return fileLocked;
    }
    void Acquire() override {
        owner = GetCurrentThreadId();
        ++count;
    }
    // Another process lets go without telling us.
    bool NeedsPolling() const override { return lockFile >= 0; }
};

// Named mutexes of this process by lock file: a second CreateMutexW of a
// name on the same device gets the same mutex.
std::map<std::string, std::weak_ptr<MutexObject>>& NamedMutexes() {
    return ce::ProcessWide<struct NamedMutexesTag, std::map<std::string, std::weak_ptr<MutexObject>>>();
}

// The lock file of a name: the name's bytes in hexadecimal, so that any name is a file name.
std::string LockFilePath(const std::wstring& name) {
    static const char digits[] = "0123456789abcdef";
    std::string file;
    for (unsigned char c : ce::ToUtf8(name)) {
        file += digits[c >> 4];
        file += digits[c & 15];
    }
    // Past a host file name's length the tail is left out; names that long do not occur.
    if (file.size() > 200) file.resize(200);
    return ce::PlatformStateDir() + "/mutexes/" + file;
}

}  // namespace
}  // namespace ce::kernel

using namespace ce::kernel;

extern "C" {

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
    std::shared_ptr<MutexObject> mutex;
    bool existed = false;
    if (lpName && *lpName) {
        std::lock_guard guard(WaitLock());
        const std::string path = LockFilePath(lpName);
        auto& slot = NamedMutexes()[path];
        mutex = slot.lock();
        existed = mutex != nullptr;
        if (!mutex) {
            mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                NamedMutexes().erase(path);
                SetLastError(ErrorFromErrno(errno));
                return nullptr;
            }
            mutex = std::make_shared<MutexObject>();
            mutex->lockFile = fd;
            slot = mutex;
        }
    } else {
        mutex = std::make_shared<MutexObject>();
    }
    HANDLE handle = NewHandle(mutex);
    if (!handle) return nullptr;
    // A mutex that another process of the device holds cannot be given at
    // once: it is then reported as one that already existed, not owned.
    if (bInitialOwner && !existed && WaitForSingleObject(handle, 0) == WAIT_TIMEOUT) existed = true;
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    auto mutex = LookupAs<MutexObject>(hMutex);
    if (!mutex) return FALSE;
    {
        std::lock_guard guard(WaitLock());
        if (mutex->owner != GetCurrentThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--mutex->count == 0) {
            mutex->owner = 0;
            if (mutex->fileLocked) flock(mutex->lockFile, LOCK_UN);
            mutex->fileLocked = false;
        }
    }
    WaitChanged();
    return TRUE;
}

}  // extern "C"
