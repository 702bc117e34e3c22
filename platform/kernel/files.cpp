// Files on device paths: CreateFileW with the device's dispositions, share
// modes between the open handles of this process, and the file calls.
#include <ce/winbase.h>
#include <ce_internal/device.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <list>
#include <map>

#include "host_errors.h"
#include "kernel_objects.h"

namespace ce::kernel {

// Carries out the device's file calls on host files: FilePath turns a device path into a host
// path, and errno values come back as last-error codes through ErrorFromErrno or MissingFileError.
// CreateFileW opens a descriptor, wraps it in a FileObject and lists that object in the
// process-wide ShareTable under the file's device and inode numbers. Later calls find the object
// through its handle and test its stored access before they read, write or resize. DeleteFileW
// consults the same table; CopyFileW and MoveFileW do not. The table's lock must be free when a
// FileObject dies, because the destructor takes it.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_FILE_EXISTS;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EBUSY: return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return ERROR_GEN_FAILURE;
    }
}

// Splits the host's single ENOENT into the device's two errors by testing the parent folder. For
// "/r/a/b.txt", an existing folder "/r/a" gives ERROR_FILE_NOT_FOUND, and a missing one gives
// ERROR_PATH_NOT_FOUND. The stat call here can overwrite errno, so a caller that still needs errno
// must save it first.
DWORD MissingFileError(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    struct stat st;
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
    // A slash at index 0 would leave an empty parent, which stat rejects, so the root is named
    // outright.
    const std::string parent = slash == 0 ? "/" : hostPath.substr(0, slash);
    return (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

namespace {

struct FileObject;

// Open files of this process by identity, for share-mode checks.
struct ShareTable {
    std::mutex lock;
    // Keyed by device and inode rather than by path, so two names for one host file meet in the
    // same list. The pointers do not own their objects; an entry stays valid because the
    // FileObject destructor removes it.
    std::map<std::pair<dev_t, ino_t>, std::list<FileObject*>> open;
};

ShareTable& Shares() { return ProcessWide<ShareTable>(); }

struct FileObject : Object {
    int fd = -1;
    // The access and share bits as the caller passed them to CreateFileW, kept for the checks of
    // later opens and calls.
    DWORD access = 0;
    DWORD share = 0;
    std::pair<dev_t, ino_t> id{};

    ~FileObject() override {
        {
            // The entry goes before the descriptor is closed. Once a deleted file's last
            // descriptor closes, the host may give its inode number to a new file, and a leftover
            // entry would then be checked against that file. An object that was not yet listed
            // passes through here unharmed, since remove does nothing when there is no match.
            ShareTable& t = Shares();
            std::lock_guard guard(t.lock);
            auto it = t.open.find(id);
            if (it != t.open.end()) {
                it->second.remove(this);
                if (it->second.empty()) t.open.erase(it);
            }
        }
        if (fd >= 0) close(fd);
    }
};

bool Reads(DWORD access) { return access & (GENERIC_READ | GENERIC_ALL); }
// FILE_APPEND_DATA alone counts as writing, so an append-only handle passes the checks in
// WriteFile and SetEndOfFile and takes part in share checks as a writer.
bool Writes(DWORD access) { return access & (GENERIC_WRITE | GENERIC_ALL | FILE_APPEND_DATA); }

// Whether a new open with `access`/`share` fits beside the open handles of
// the same file (the share table's lock held).
bool SharingAllows(const std::list<FileObject*>& others, DWORD access, DWORD share) {
    // The test runs both ways: the old handle must share what the new one wants, and the new one
    // must share what the old one already has. If a reader is open with FILE_SHARE_READ and a
    // second reader arrives with share 0, the first test passes but the third refuses it. With no
    // other handles the answer is true. FILE_SHARE_DELETE plays no part here; DeleteFileW tests
    // it.
    for (const FileObject* o : others) {
        if (Reads(access) && !(o->share & FILE_SHARE_READ)) return false;
        if (Writes(access) && !(o->share & FILE_SHARE_WRITE)) return false;
        if (Reads(o->access) && !(share & FILE_SHARE_READ)) return false;
        if (Writes(o->access) && !(share & FILE_SHARE_WRITE)) return false;
    }
    return true;
}

// Needs a non-null name; CreateFileW calls it after FilePath has turned null away.
bool HasWildcard(LPCWSTR name) { return std::wcspbrk(name, L"*?") != nullptr; }

// The host path of a device path for a file call; "" (last error set) when
// the name is missing or leaves the device.
std::string FilePath(LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    std::string host = ce::HostPath(name);
    if (host.empty()) SetLastError(ERROR_PATH_NOT_FOUND);
    return host;
}

// Copies a file's bytes and permissions; false with the last error set.
bool CopyContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        // A signal can interrupt the read before any byte arrives; EINTR therefore means try
        // again, not failure.
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        if (n == 0) return true;
        // write may take fewer bytes than asked, so the loop goes on from the first unwritten
        // byte. If 65536 bytes were read and 40000 written, the next call offers the remaining
        // 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                SetLastError(ErrorFromErrno(errno));
                return false;
            }
            done += w;
        }
    }
}

}  // namespace
}  // namespace ce::kernel

using namespace ce::kernel;

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD, HANDLE) {
    DWORD error = 0;
    // The seam is asked before the arguments are checked, so a forced failure wins over an invalid
    // disposition or name.
    if (CeSeamShouldFail("CreateFileW", &error)) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // The range test relies on the disposition constants being consecutive, from CREATE_NEW to
    // TRUNCATE_EXISTING. Truncating an existing file needs write access because ftruncate works on
    // a descriptor open for writing.
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !Writes(dwDesiredAccess))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string host = FilePath(lpFileName);
    if (host.empty()) return INVALID_HANDLE_VALUE;
    if (HasWildcard(lpFileName)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }

    struct stat st;
    // This first look decides the error for a missing or existing file, and later whether
    // ERROR_ALREADY_EXISTS is reported. The open below can still meet a different state, so its
    // own errors are handled too.
    const bool existed = stat(host.c_str(), &st) == 0;
    // The host would open a folder for reading without complaint, so folders are refused here.
    if (existed && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!existed && (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING)) {
        SetLastError(MissingFileError(host));
        return INVALID_HANDLE_VALUE;
    }
    if (existed && dwCreationDisposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }

    int flags = O_CLOEXEC;
    // An open that asks for neither reading nor writing still needs a host mode and gets O_RDONLY.
    // ReadFile refuses such a handle all the same, because it tests the stored access and not the
    // descriptor's mode.
    if (Reads(dwDesiredAccess) && Writes(dwDesiredAccess)) flags |= O_RDWR;
    else if (Writes(dwDesiredAccess)) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    // Append-only: every write lands at the end of the file as it is then,
    // whoever else appends at the same time.
    if ((dwDesiredAccess & FILE_APPEND_DATA) && !(dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL))) flags |= O_APPEND;
    switch (dwCreationDisposition) {
        // O_EXCL makes the host refuse a file that appeared after the stat above, so CREATE_NEW
        // cannot open somebody else's file.
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT; break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        default: break;
    }
    // Truncation waits until the share check has passed.
    const bool truncate = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;

    ShareTable& shares = Shares();
    // Held from the open until the new handle is listed. Two threads opening the same file
    // therefore check one after the other, and the second sees the first's entry.
    std::unique_lock guard(shares.lock);
    const int fd = open(host.c_str(), flags, 0666);
    if (fd < 0) {
        // errno is saved at once, because MissingFileError calls stat. ENOENT can still arise
        // here, for instance when a file is to be created in a folder that does not exist.
        const int e = errno;
        SetLastError(e == ENOENT ? MissingFileError(host) : ErrorFromErrno(e));
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->access = dwDesiredAccess;
    file->share = dwShareMode;
    // The identity comes from the open descriptor, since a file just created had no stat result
    // and the path may have changed hands since the first look.
    fstat(fd, &st);
    file->id = {st.st_dev, st.st_ino};
    // The subscript creates an empty list for a file's first opener. The destructor erases the
    // list again when its last handle goes.
    auto& others = shares.open[file->id];
    if (!SharingAllows(others, dwDesiredAccess, dwShareMode)) {
        if (others.empty()) shares.open.erase(file->id);
        // The lock is released before the object is dropped. Its destructor locks the same mutex,
        // which is not recursive, so the other order would deadlock.
        guard.unlock();
        file.reset();  // the table has no entry for it yet: closing is all
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    others.push_back(file.get());
    guard.unlock();

    // The object is already listed and the lock is free. If truncation fails, the return drops the
    // last reference, and the destructor takes the entry out and closes the descriptor.
    if (truncate && ftruncate(fd, 0) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = NewHandle(file);
    const bool always = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    // Success also sets the last error: a caller using CREATE_ALWAYS or OPEN_ALWAYS tells an
    // existing file from a new one by ERROR_ALREADY_EXISTS beside a valid handle.
    SetLastError(always && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPVOID) {
    // Cleared first, so the failure paths below report a count of 0, even when some bytes were
    // read before an error.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = LookupAs<FileObject>(hFile);
    if (!file) return FALSE;
    if (!lpBuffer && nNumberOfBytesToRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Reads(file->access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    // Keeps reading until the request is filled or the file ends. Asking for 100 bytes with 30
    // left returns TRUE with a count of 30, and the next call returns TRUE with 0, which is how
    // callers recognise the end.
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = read(file->fd, static_cast<char*>(lpBuffer) + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return TRUE;
}

// Under the "WriteFile" seam a write fails with the seam's error, or, when
// that error is 0, reports success having written nothing. Under the
// "ShortWrite" seam a write of more than one byte stores only the first half
// of them and reports success with that count.
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPVOID) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    DWORD error = 0;
    if (CeSeamShouldFail("WriteFile", &error)) {
        // The seam's silent case: TRUE is returned while the count stays at the 0 stored above,
        // and the handle is not even looked up.
        if (error == 0) return TRUE;
        SetLastError(error);
        return FALSE;
    }
    auto file = LookupAs<FileObject>(hFile);
    if (!file) return FALSE;
    if (!lpBuffer && nNumberOfBytesToWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Writes(file->access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Halving rounds down, so a 5-byte write stores 2 bytes. A 1-byte write is left alone and does
    // not consult this seam.
    if (nNumberOfBytesToWrite > 1 && CeSeamShouldFail("ShortWrite", &error)) nNumberOfBytesToWrite /= 2;
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = write(file->fd, static_cast<const char*>(lpBuffer) + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Unlike ReadFile, a failed write reports the bytes that reached the file before the
            // error.
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    auto file = LookupAs<FileObject>(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    int whence;
    switch (dwMoveMethod) {
        case FILE_BEGIN: whence = SEEK_SET; break;
        case FILE_CURRENT: whence = SEEK_CUR; break;
        case FILE_END: whence = SEEK_END; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
    }
    // With a high word, the two halves form one signed 64-bit distance and the low half counts as
    // unsigned: high -1 with low -10 gives -10, but high 0 with low -1 gives 4294967295. Without a
    // high word, the low half alone is sign-extended, so -1 means one byte back.
    const LONGLONG distance =
        lpDistanceToMoveHigh
            ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                    static_cast<DWORD>(lDistanceToMove))
            : static_cast<LONGLONG>(lDistanceToMove);
    const off_t current = lseek(file->fd, 0, SEEK_CUR);
    off_t base = whence == SEEK_SET ? 0 : current;
    if (whence == SEEK_END) {
        struct stat st;
        fstat(file->fd, &st);
        base = st.st_size;
    }
    // The target is worked out before anything moves, so a negative one gets its own error and
    // leaves the position as it was. In a 100-byte file, FILE_END with -10 gives 90, while -101 is
    // refused.
    if (base + distance < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t position = lseek(file->fd, base + distance, SEEK_SET);
    if (position < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<ULONGLONG>(position) >> 32);
    // A valid position can have a low half equal to INVALID_SET_FILE_POINTER. Clearing the last
    // error lets the caller tell that from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    auto file = LookupAs<FileObject>(hFile);
    if (!file) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    // Without this pointer the caller gets the low 32 bits alone: a file of 4294967301 bytes
    // reports 5, with 1 as the high half.
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
    // As in SetFilePointer, the cleared error separates a genuine low half of INVALID_FILE_SIZE
    // from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(st.st_size);
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    auto file = LookupAs<FileObject>(hFile);
    if (!file) return FALSE;
    if (!Writes(file->access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The current position becomes the file's length. At position 10, a 100-byte file is cut to 10
    // bytes; a position past the end extends the file with zero bytes.
    if (ftruncate(file->fd, lseek(file->fd, 0, SEEK_CUR)) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    auto file = LookupAs<FileObject>(hFile);
    if (!file) return FALSE;
    if (fsync(file->fd) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    const std::string host = FilePath(lpFileName);
    if (host.empty()) return FALSE;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetLastError(MissingFileError(host));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    ShareTable& shares = Shares();
    // Kept until after the unlink, so no CreateFileW in this process can list a new handle between
    // the share check and the removal.
    std::lock_guard guard(shares.lock);
    // The device keeps an open file unless every opener allowed deletion.
    if (auto it = shares.open.find({st.st_dev, st.st_ino}); it != shares.open.end()) {
        for (const FileObject* o : it->second) {
            if (!(o->share & FILE_SHARE_DELETE)) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return FALSE;
            }
        }
    }
    if (unlink(host.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    const std::string host = FilePath(lpPathName);
    if (host.empty()) return FALSE;
    if (mkdir(host.c_str(), 0777) != 0) {
        const int e = errno;
        // For mkdir, ENOENT means that a parent folder is missing, which the device calls a path
        // error rather than a file error.
        SetLastError(e == EEXIST ? ERROR_ALREADY_EXISTS : e == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(e));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
    const std::string host = FilePath(lpPathName);
    if (host.empty()) return FALSE;
    // The device's root folder must survive, even when it is empty and the host would allow its
    // removal.
    if (host == ce::DeviceRoot()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (rmdir(host.c_str()) != 0) {
        const int e = errno;
        // ENOTDIR gets ERROR_DIRECTORY here, because the named path itself may be a file; the
        // general table would blame the path leading to it.
        SetLastError(e == ENOENT ? MissingFileError(host) : e == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(e));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    const std::string host = FilePath(lpFileName);
    if (host.empty()) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? MissingFileError(host) : ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only reflects the owner's write bit alone: a file with mode 0444 is read-only, and one
    // with mode 0644 has no attribute set and is reported as FILE_ATTRIBUTE_NORMAL.
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    const std::string from = FilePath(lpExistingFileName);
    if (from.empty()) return FALSE;
    const std::string to = FilePath(lpNewFileName);
    if (to.empty()) return FALSE;
    struct stat st;
    if (stat(from.c_str(), &st) != 0) {
        SetLastError(MissingFileError(from));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    // O_EXCL leaves the existence test to the host in the same step as the creation, so a file
    // that appears meanwhile is not overwritten when bFailIfExists is set.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (bFailIfExists ? O_EXCL : O_TRUNC),
                         st.st_mode & 0777);
    if (out < 0) {
        // Saved before close, which may change errno.
        const int e = errno;
        close(in);
        SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : e == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(e));
        return FALSE;
    }
    const bool copied = CopyContents(in, out);
    // The mode given to open is filtered by the process's umask and ignored for a file that
    // already existed, so the permissions are set again here.
    if (copied) fchmod(out, st.st_mode & 0777);  // programs stay runnable
    close(in);
    close(out);
    return copied;
}

BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    const std::string from = FilePath(lpExistingFileName);
    if (from.empty()) return FALSE;
    const std::string to = FilePath(lpNewFileName);
    if (to.empty()) return FALSE;
    struct stat st;
    // lstat looks at the name itself, so a symbolic link whose target is gone can still be moved.
    if (lstat(from.c_str(), &st) != 0) {
        SetLastError(MissingFileError(from));
        return FALSE;
    }
    constexpr unsigned kRenameNoReplace = 1;
    // With this flag the host refuses an existing target in the same step as the rename; a plain
    // rename would silently replace it. As the source was just seen, ENOENT is taken to mean that
    // the target's folder is missing.
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace) != 0) {
        const int e = errno;
        SetLastError(e == EEXIST ? ERROR_ALREADY_EXISTS : e == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(e));
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
