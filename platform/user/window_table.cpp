#include "window_table.h"

#include <ce_internal/device.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/text.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ce::user {
namespace {

constexpr uint32_t kMagic = 0x4f4d5754;  // "OMWT"
constexpr uint32_t kSlotCount = 128;      // top-level windows of one device at a time
constexpr size_t kClassBytes = 256;       // UTF-8 with the terminator
constexpr size_t kTitleBytes = 1024;

struct Slot {
    uint64_t hwnd;  // 0: free
    int64_t pid;
    uint64_t processStart;
    int64_t created;
    uint32_t style;
    int32_t rect[4];
    char className[kClassBytes];
    char title[kTitleBytes];
};

struct Header {
    uint32_t magic;
    uint32_t used;  // slots at or past this index are free
};

constexpr off_t SlotOffset(uint32_t index) { return static_cast<off_t>(sizeof(Header) + index * sizeof(Slot)); }
constexpr off_t kTableSize = SlotOffset(kSlotCount);

// The table's shared memory object: one per user and device, named after
// the identity of the device's state folder.
std::string TableName(const std::string& stateDir) {
    struct stat info;
    if (stat(stateDir.c_str(), &info) != 0) return {};
    char name[96];
    std::snprintf(name, sizeof name, "/ombrix-%u-windows-%llx-%llx", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino));
    return name;
}

bool ReadExactAt(int fd, void* data, size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = pread(fd, bytes, size, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool WriteExactAt(int fd, const void* data, size_t size, off_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = pwrite(fd, bytes, size, offset);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

bool IsAlive(const Slot& slot);

// Removes the tables of this user in which no window lives any more: those
// of devices whose processes were killed with windows up, or that are gone.
// Run when a table is made, so that such leftovers never pile up.
void SweepStaleTables(const std::string& keep) {
    const std::string prefix = "ombrix-" + std::to_string(getuid()) + "-windows-";
    DIR* folder = opendir("/dev/shm");
    if (!folder) return;
    while (dirent* item = readdir(folder)) {
        const std::string name = item->d_name;
        if (name.rfind(prefix, 0) != 0 || "/" + name == keep) continue;
        const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        // One that is being used right now is not stale.
        Header header{};
        bool stale = flock(fd, LOCK_EX | LOCK_NB) == 0 && ReadExactAt(fd, &header, sizeof header, 0) &&
                     header.magic == kMagic && header.used <= kSlotCount;
        for (uint32_t index = 0; stale && index < header.used; ++index) {
            Slot slot{};
            stale = ReadExactAt(fd, &slot, sizeof slot, SlotOffset(index)) && (slot.hwnd == 0 || !IsAlive(slot));
        }
        struct stat info;
        if (stale && fstat(fd, &info) == 0 && info.st_nlink > 0) shm_unlink(("/" + name).c_str());
        close(fd);
    }
    closedir(folder);
}

// The device's table, opened and locked for one change or look, in memory
// rather than on the device, so that a full device still finds its windows.
// The last window to go removes the table; whoever then finds the object it
// locked removed opens it anew.
class LockedTable {
public:
    LockedTable(const std::string& stateDir, bool create) {
        name_ = TableName(stateDir);
        if (name_.empty()) return;
        for (int attempt = 0; attempt < 8; ++attempt) {
            fd_ = shm_open(name_.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
            if (fd_ < 0) return;
            struct stat info;
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
            if (fstat(fd_, &info) == 0 && info.st_nlink > 0) {
                if (Prepare(info)) return;
                break;
            }
            close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    ~LockedTable() {
        if (fd_ >= 0) close(fd_);  // also lets go of the lock
    }
    LockedTable(const LockedTable&) = delete;
    LockedTable& operator=(const LockedTable&) = delete;

    bool valid() const { return fd_ >= 0; }
    uint32_t used() const { return header_.used; }

    bool Read(uint32_t index, Slot& slot) const { return ReadExactAt(fd_, &slot, sizeof slot, SlotOffset(index)); }
    bool Write(uint32_t index, const Slot& slot) {
        if (!WriteExactAt(fd_, &slot, sizeof slot, SlotOffset(index))) return false;
        if (index >= header_.used) return SetUsed(index + 1);
        return true;
    }
    // Frees a slot; the table goes when no window is left in it.
    void Free(uint32_t index) {
        Slot empty{};
        WriteExactAt(fd_, &empty.hwnd, sizeof empty.hwnd, SlotOffset(index) + offsetof(Slot, hwnd));
        uint32_t used = header_.used;
        while (used > 0) {
            Slot slot{};
            if (!Read(used - 1, slot) || slot.hwnd != 0) break;
            --used;
        }
        if (used == 0) {
            shm_unlink(name_.c_str());
            header_.used = 0;
            return;
        }
        SetUsed(used);
    }

private:
    // Sizes a new table, or checks an existing one.
    bool Prepare(const struct stat& info) {
        if (info.st_size == 0) {
            SweepStaleTables(name_);
            header_ = Header{kMagic, 0};
            // Sparse: only the slots in use take memory. Written, not mapped,
            // so that a full host memory fails a write rather than the process.
            return ftruncate(fd_, kTableSize) == 0 && WriteExactAt(fd_, &header_, sizeof header_, 0);
        }
        return info.st_size == kTableSize && ReadExactAt(fd_, &header_, sizeof header_, 0) &&
               header_.magic == kMagic && header_.used <= kSlotCount;
    }
    bool SetUsed(uint32_t used) {
        header_.used = used;
        return WriteExactAt(fd_, &header_, sizeof header_, 0);
    }

    std::string name_;
    int fd_ = -1;
    Header header_{};
};

// Copies a text into a fixed field; false when it does not fit.
bool CopyText(const std::wstring& text, char* field, size_t size) {
    const std::string bytes = ToUtf8(text);
    if (bytes.size() >= size) return false;
    std::memcpy(field, bytes.c_str(), bytes.size() + 1);
    return true;
}

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

WindowEntry EntryOf(const Slot& slot) {
    WindowEntry entry{};
    entry.hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(slot.hwnd));
    entry.pid = static_cast<pid_t>(slot.pid);
    entry.processStart = slot.processStart;
    entry.created = slot.created;
    entry.style = slot.style;
    entry.rect = RECT{slot.rect[0], slot.rect[1], slot.rect[2], slot.rect[3]};
    entry.className = FromUtf8(FieldText(slot.className, kClassBytes));
    entry.title = FromUtf8(FieldText(slot.title, kTitleBytes));
    return entry;
}

// Reads a small file whole; false when missing or larger than the bound.
bool ReadSmallFile(const std::string& path, std::string& contents) {
    constexpr size_t kFileMax = 16384;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    contents.clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        contents.append(buffer, static_cast<size_t>(got));
        if (contents.size() > kFileMax) {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

bool IsAlive(const Slot& slot) {
    return slot.pid > 0 && ProcessStartTime(static_cast<pid_t>(slot.pid)) == slot.processStart;
}

// Frees the slot of a window whose process is gone, and removes that process's port.
void Sweep(const std::string& stateDir, LockedTable& table, uint32_t index, const Slot& slot) {
    table.Free(index);
    unlink((stateDir + "/ports/" + PortName(static_cast<pid_t>(slot.pid), slot.processStart)).c_str());
}

// Takes the windows of this process out of the table of its device when it
// ends without destroying them, so that the table goes with the last one.
struct PublishedDevices {
    std::mutex lock;
    std::set<std::string> stateDirs;
};

// Outlives the exit handlers, which use it.
PublishedDevices& Published() { return ce::ProcessWide<PublishedDevices>(); }

void WithdrawOwnWindowsAtExit() {
    std::lock_guard<std::mutex> hold(Published().lock);
    for (const std::string& stateDir : Published().stateDirs) {
        // A device that is gone has taken nothing to clean with it.
        LockedTable table(stateDir, false);
        for (uint32_t index = 0; table.valid() && index < table.used(); ++index) {
            Slot slot{};
            if (!table.Read(index, slot)) break;
            if (slot.hwnd != 0 && slot.pid == getpid()) table.Free(index);
        }
    }
}

// Notes a device this process publishes windows in, for the exit handler.
void NotePublished(const std::string& stateDir) {
    std::lock_guard<std::mutex> hold(Published().lock);
    if (Published().stateDirs.empty()) std::atexit(WithdrawOwnWindowsAtExit);
    Published().stateDirs.insert(stateDir);
}

// Every live entry of the device's table, in slot order.
std::vector<WindowEntry> LiveEntries(const std::string& stateDir) {
    std::vector<WindowEntry> entries;
    LockedTable table(stateDir, false);
    if (!table.valid()) return entries;
    for (uint32_t index = 0; index < table.used(); ++index) {
        Slot slot{};
        if (!table.Read(index, slot)) break;
        if (slot.hwnd == 0) continue;
        if (!IsAlive(slot)) {
            Sweep(stateDir, table, index, slot);
            if (!table.valid() || table.used() == 0) break;
            continue;
        }
        entries.push_back(EntryOf(slot));
    }
    return entries;
}

}  // namespace

std::string PortName(pid_t pid, unsigned long long processStart) {
    return std::to_string(pid) + "-" + std::to_string(processStart);
}

unsigned long long ProcessStartTime(pid_t pid) {
    std::string stat;
    if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", stat)) return 0;
    // The program name (field 2) may hold spaces and parentheses: fields
    // are counted from the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string state, field;
    fields >> state;
    if (state == "Z" || state == "X" || state == "x") return 0;
    for (int index = 4; index <= 21 && fields >> field; ++index) {
    }
    unsigned long long start = 0;
    fields >> start;
    return fields ? start : 0;
}

bool PublishWindow(const std::string& stateDir, const WindowEntry& entry) {
    NotePublished(stateDir);
    Slot slot{};
    slot.hwnd = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entry.hwnd));
    slot.pid = entry.pid;
    slot.processStart = entry.processStart;
    slot.created = entry.created;
    slot.style = entry.style;
    slot.rect[0] = entry.rect.left;
    slot.rect[1] = entry.rect.top;
    slot.rect[2] = entry.rect.right;
    slot.rect[3] = entry.rect.bottom;
    if (!CopyText(entry.className, slot.className, kClassBytes)) return false;
    // A title this long is not kept; the window stays findable by class.
    if (!CopyText(entry.title, slot.title, kTitleBytes)) slot.title[0] = '\0';

    LockedTable table(stateDir, true);
    if (!table.valid()) return false;
    uint32_t target = kSlotCount;
    for (uint32_t index = 0; index < table.used(); ++index) {
        Slot other{};
        if (!table.Read(index, other)) return false;
        if (other.hwnd == slot.hwnd) {
            target = index;
            break;
        }
        if (target == kSlotCount && (other.hwnd == 0 || !IsAlive(other))) target = index;
    }
    if (target == kSlotCount) target = table.used();
    if (target == kSlotCount) return false;
    return table.Write(target, slot);
}

void WithdrawWindow(const std::string& stateDir, HWND hwnd) {
    LockedTable table(stateDir, false);
    if (!table.valid()) return;
    const uint64_t wanted = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
    for (uint32_t index = 0; index < table.used(); ++index) {
        Slot slot{};
        if (!table.Read(index, slot)) return;
        if (slot.hwnd == wanted) {
            table.Free(index);
            return;
        }
    }
}

std::optional<WindowEntry> LookupWindow(HWND hwnd) {
    for (auto& entry : LiveEntries(ce::PlatformStateDir())) {
        if (entry.hwnd == hwnd) return std::move(entry);
    }
    return std::nullopt;
}

std::vector<WindowEntry> ListWindows() {
    std::vector<WindowEntry> entries = LiveEntries(ce::PlatformStateDir());
    std::sort(entries.begin(), entries.end(),
              [](const WindowEntry& a, const WindowEntry& b) { return a.created > b.created; });
    return entries;
}

}  // namespace ce::user
