#include "window_table.h"

#include <ce_internal/device.h>
#include <ce_internal/text.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ce::user {
namespace {

constexpr const char* kMagic = "ombrix-window 1";
constexpr size_t kEntryMax = 16384;  // an entry file is never read beyond this

// Only publishing creates the folder: readers, who look far more often
// (every stop of the player looks for its window), find no folder when no
// window was ever shown and are spared reading an empty one.
std::string TableDir(const std::string& stateDir) {
    return stateDir + "/windows";
}

std::string EntryName(HWND hwnd) {
    char name[24];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return name;
}

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool FromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// Reads a small file whole; false when missing or larger than the bound.
bool ReadSmallFile(const std::string& path, std::string& contents) {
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
        if (contents.size() > kEntryMax) {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

std::optional<WindowEntry> ParseEntry(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return std::nullopt;
    WindowEntry entry{};
    unsigned long long hwnd = 0;
    std::string classHex, titleHex;
    in >> std::hex >> hwnd >> std::dec >> entry.pid >> entry.processStart >> entry.created >> entry.style >>
        entry.rect.left >> entry.rect.top >> entry.rect.right >> entry.rect.bottom >> classHex >> titleHex;
    if (in.fail()) return std::nullopt;
    if (classHex == "-") classHex.clear();
    if (titleHex == "-") titleHex.clear();
    std::string className, title;
    if (!FromHex(classHex, className) || !FromHex(titleHex, title)) return std::nullopt;
    entry.hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd));
    entry.className = FromUtf8(className);
    entry.title = FromUtf8(title);
    return entry;
}

bool IsAlive(const WindowEntry& entry) {
    return entry.pid > 0 && ProcessStartTime(entry.pid) == entry.processStart;
}

// Removes the entry of a window whose process is gone, and that process's port.
void Sweep(const std::string& stateDir, const WindowEntry& entry) {
    unlink((TableDir(stateDir) + "/" + EntryName(entry.hwnd)).c_str());
    unlink((stateDir + "/ports/" + PortName(entry.pid, entry.processStart)).c_str());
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
    std::string dir = TableDir(stateDir);
    mkdir(dir.c_str(), 0700);
    std::string name = EntryName(entry.hwnd);
    std::string classHex = ToHex(ToUtf8(entry.className));
    std::string titleHex = ToHex(ToUtf8(entry.title));
    char head[256];
    std::snprintf(head, sizeof head, "%s\n%llx %d %llu %lld %u %d %d %d %d ", kMagic,
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(entry.hwnd)), static_cast<int>(entry.pid),
                  entry.processStart, entry.created, static_cast<unsigned>(entry.style), static_cast<int>(entry.rect.left),
                  static_cast<int>(entry.rect.top), static_cast<int>(entry.rect.right), static_cast<int>(entry.rect.bottom));
    std::string text = std::string(head) + (classHex.empty() ? "-" : classHex) + " " +
                       (titleHex.empty() ? "-" : titleHex) + "\n";
    if (text.size() > kEntryMax) {
        // A title this long would not be read back; keep the window findable by class.
        text = std::string(head) + (classHex.empty() ? "-" : classHex) + " -\n";
    }
    // Written beside and renamed into place, so a reader never sees half an entry.
    std::string temporary = dir + "/." + name + "." + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (ok) ok = rename(temporary.c_str(), (dir + "/" + name).c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

void WithdrawWindow(const std::string& stateDir, HWND hwnd) {
    unlink((TableDir(stateDir) + "/" + EntryName(hwnd)).c_str());
}

std::optional<WindowEntry> LookupWindow(HWND hwnd) {
    std::string stateDir = ce::PlatformStateDir();
    std::string text;
    if (!ReadSmallFile(TableDir(stateDir) + "/" + EntryName(hwnd), text)) return std::nullopt;
    auto entry = ParseEntry(text);
    if (!entry || entry->hwnd != hwnd) return std::nullopt;
    if (!IsAlive(*entry)) {
        Sweep(stateDir, *entry);
        return std::nullopt;
    }
    return entry;
}

std::vector<WindowEntry> ListWindows() {
    std::string stateDir = ce::PlatformStateDir();
    std::string dir = TableDir(stateDir);
    std::vector<WindowEntry> entries;
    DIR* folder = opendir(dir.c_str());
    if (!folder) return entries;
    while (dirent* item = readdir(folder)) {
        std::string name = item->d_name;
        if (name.empty() || name[0] == '.') continue;
        std::string text;
        if (!ReadSmallFile(dir + "/" + name, text)) continue;
        auto entry = ParseEntry(text);
        if (!entry) continue;
        if (!IsAlive(*entry)) {
            Sweep(stateDir, *entry);
            continue;
        }
        entries.push_back(std::move(*entry));
    }
    closedir(folder);
    std::sort(entries.begin(), entries.end(),
              [](const WindowEntry& a, const WindowEntry& b) { return a.created > b.created; });
    return entries;
}

}  // namespace ce::user
