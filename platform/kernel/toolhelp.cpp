// Toolhelp process snapshots: the live processes of this device, found in
// /proc by the OMBRIX_DEVICE their environment carries.
#include <ce/winbase.h>
#include <ce_internal/device.h>
#include <ce_internal/seam_hooks.h>
#include <ce_internal/text.h>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device_processes.h"
#include "kernel_objects.h"

namespace ce::kernel {
namespace {

// The list is filled once at creation and does not follow later process changes. The read position
// belongs to the snapshot, so all users of one handle advance the same cursor.
struct SnapshotObject : Object {
    std::vector<PROCESSENTRY32W> entries;
    size_t next = 0;
};

bool IsSnapshot(const Object& o) { return dynamic_cast<const SnapshotObject*>(&o) != nullptr; }

std::string ReadWhole(const std::string& path) {
    // A process that ends while it is read fails the read (ESRCH), which the
    // stream reports by throwing; such a process reads as empty.
    try {
        // Read up to the end of the stream without asking for a size, since /proc files report a
        // length of 0. A file that cannot be opened also reads as empty.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return std::string();
    }
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    // A path that cannot be resolved, for example because it does not exist, is returned as given,
    // so two equal spellings still compare equal.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The fields of /proc/PID/stat after the command name: state first.
std::vector<std::string> StatFields(pid_t pid) {
    const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    // The command name may itself contain spaces and parentheses, so the last ')' ends it. For "12
    // (a) b) S 1 ..." the fields begin after "b) ", giving fields[0] = "S" and fields[1] = "1".
    const size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    size_t pos = close + 2;
    while (pos < stat.size()) {
        size_t end = stat.find(' ', pos);
        if (end == std::string::npos) end = stat.size();
        fields.push_back(stat.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

// The OMBRIX_DEVICE a process was started with ("" when none).
std::string DeviceOf(pid_t pid) {
    // Our own environment is asked directly, because /proc shows the one the process started with
    // and misses later setenv calls.
    if (pid == getpid()) {
        const char* device = std::getenv("OMBRIX_DEVICE");
        return device ? device : "";
    }
    const std::string environ = ReadWhole("/proc/" + std::to_string(pid) + "/environ");
    static const std::string key = "OMBRIX_DEVICE=";
    for (size_t pos = 0; pos < environ.size();) {
        size_t end = environ.find('\0', pos);
        if (end == std::string::npos) end = environ.size();
        // Compared only at the start of an entry and with the '=', so longer names and other
        // values do not match. In "A=1\0OMBRIX_DEVICE=/d\0" the second entry has pos 4 and end 20;
        // the key takes 14, which leaves the 2 characters "/d".
        if (environ.compare(pos, key.size(), key) == 0) return environ.substr(pos + key.size(), end - pos - key.size());
        pos = end + 1;
    }
    return {};
}

// The program's file name: the base name of its executable.
std::wstring ProgramName(pid_t pid) {
    char target[PATH_MAX];
    // readlink writes no terminator, so the path is built from the returned length.
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    std::string path;
    if (n > 0) {
        path.assign(target, static_cast<size_t>(n));
        // Linux adds this suffix to the link when the executable was removed or replaced while
        // running; it is not part of the name.
        static const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    } else {
        // The link may be unreadable, for instance for lack of permission. The comm name is the
        // fallback, though the kernel cuts it to 15 characters.
        path = ReadWhole("/proc/" + std::to_string(pid) + "/comm");
        while (!path.empty() && path.back() == '\n') path.pop_back();
    }
    return ce::FromUtf8(path.substr(path.rfind('/') + 1));
}

}  // namespace

bool IsDeviceProcess(pid_t pid) {
    const std::vector<std::string> fields = StatFields(pid);
    // No fields means the process is already gone; Z is a zombie and X a dead process, neither of
    // which counts as live.
    if (fields.empty() || fields[0] == "Z" || fields[0] == "X") return false;
    const std::string device = DeviceOf(pid);
    // Both roots are resolved first, so a device reached through a symbolic link is still the same
    // device. A process without the variable belongs to none.
    return !device.empty() && RealPath(device) == RealPath(ce::DeviceRoot());
}

}  // namespace ce::kernel

using namespace ce::kernel;

extern "C" {

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
    DWORD error = 0;
    if (CeSeamShouldFail("CreateToolhelp32Snapshot", &error)) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (!(dwFlags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<SnapshotObject>();
    DIR* proc = opendir("/proc");
    if (!proc) {
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not process ids: for "self" strtol stops at the 's', so *end is
        // not 0.
        if (*end || pid <= 0 || !IsDeviceProcess(static_cast<pid_t>(pid))) continue;
        // The process may have ended since the check above; the fields are then empty and the
        // entry falls back to parent 0 and one thread.
        const std::vector<std::string> fields = StatFields(static_cast<pid_t>(pid));
        PROCESSENTRY32W e{};
        e.dwSize = sizeof e;
        e.cntUsage = 1;
        e.th32ProcessID = static_cast<DWORD>(pid);
        e.th32ParentProcessID = fields.size() > 1 ? static_cast<DWORD>(std::atol(fields[1].c_str())) : 0;
        // Index 0 is the state, field 3 of the stat line, so index 17 is field 20, the number of
        // threads.
        e.cntThreads = fields.size() > 17 ? static_cast<DWORD>(std::atol(fields[17].c_str())) : 1;
        const std::wstring name = ProgramName(static_cast<pid_t>(pid));
        std::wcsncpy(e.szExeFile, name.c_str(), MAX_PATH - 1);
        // wcsncpy leaves no terminator when the name fills the space, so the last element is set
        // by hand.
        e.szExeFile[MAX_PATH - 1] = 0;
        snapshot->entries.push_back(e);
    }
    closedir(proc);
    return NewHandle(snapshot);
}

// Copies the next entry; the caller's record must say it is as large as ours.
static BOOL NextEntry(HANDLE hSnapshot, LPPROCESSENTRY32W lppe, bool first) {
    auto snapshot = LookupAs<SnapshotObject>(hSnapshot);
    if (!snapshot) return FALSE;
    if (!lppe || lppe->dwSize < sizeof(PROCESSENTRY32W)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (first) snapshot->next = 0;
    // The cursor stays at the end, so further calls fail the same way until a first call rewinds
    // it. An empty snapshot fails at once.
    if (snapshot->next >= snapshot->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    // The copy overwrites dwSize with our size; the caller's value, which may be larger, is put
    // back.
    const DWORD size = lppe->dwSize;
    *lppe = snapshot->entries[snapshot->next++];
    lppe->dwSize = size;
    return TRUE;
}

BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) { return NextEntry(hSnapshot, lppe, true); }

BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) { return NextEntry(hSnapshot, lppe, false); }

BOOL WINAPI CloseToolhelp32Snapshot(HANDLE hSnapshot) { return CloseHandleOf(hSnapshot, IsSnapshot); }

}  // extern "C"
