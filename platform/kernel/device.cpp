// The device on this host: its root folder and the mapping of device paths
// onto host paths, with the device's case-blind name lookup.
#include <ce_internal/device.h>
#include <ce_internal/text.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "ce_internal/fold_case.h"

namespace fs = std::filesystem;

namespace ce {
namespace {

// Translates between device paths and paths on the host, and settles which host folder is the
// device. HostPath walks down from the root one component at a time, correcting letter case where
// the disk has a match, while DevicePath resolves links and strips the root off again. Both go
// through DeviceRoot, so even a plain lookup creates the root folder. Nothing is cached:
// environment and disk are consulted on each call. Existence is tested with lstat, so a dangling
// link counts as present.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case ("" when none).
// Of several such entries the first in byte order wins, so the answer is stable.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return {};
    const std::wstring wanted = FromUtf8(name);
    std::string best;
    while (dirent* entry = readdir(d)) {
        const std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (!kernel::EqualIgnoringCase(FromUtf8(candidate), wanted)) continue;
        if (best.empty() || candidate < best) best = candidate;
    }
    closedir(d);
    return best;
}

}  // namespace

std::string DeviceFolder() {
    std::string root;
    if (const char* device = std::getenv("OMBRIX_DEVICE"); device && *device) {
        root = device;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        root = std::string(xdg) + "/ombrix/device";
    } else {
        const char* home = std::getenv("HOME");
        root = std::string(home && *home ? home : "/tmp") + "/.local/share/ombrix/device";
    }
    std::error_code ec;
    // A relative OMBRIX_DEVICE counts from the current directory. Normalising "/data/dev/." leaves
    // "/data/dev/", hence the stripping of slashes that follows.
    root = fs::absolute(root, ec).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string DeviceRoot() {
    std::string root = DeviceFolder();
    std::error_code ec;
    fs::create_directories(root, ec);
    return root;
}

std::string HostPath(std::wstring_view devicePath) {
    const std::string root = DeviceRoot();
    // Each resolved component with whether it exists on the host.
    std::vector<std::pair<std::string, bool>> parts;
    std::string current = root;
    auto rebuild = [&] {
        current = root;
        for (auto& p : parts) current += "/" + p.first;
    };

    size_t pos = 0;
    // The last component sets pos to size + 1, which ends the loop; an empty path passes once,
    // adds nothing and yields the root.
    while (pos <= devicePath.size()) {
        size_t end = devicePath.find_first_of(L"\\/", pos);
        if (end == std::wstring_view::npos) end = devicePath.size();
        const std::wstring_view component = devicePath.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == L".") continue;
        // Resolved on the text alone, so a missing folder before ".." does no harm. Climbing above
        // the root returns "", which callers must tell apart from a path.
        if (component == L"..") {
            // The device has nothing above its root.
            if (parts.empty()) return {};
            parts.pop_back();
            rebuild();
            continue;
        }
        std::string name = ToUtf8(component);
        // Below a missing folder there is nothing to search, so later components keep the case
        // given.
        const bool parentExists = parts.empty() || parts.back().second;
        bool exists = false;
        if (parentExists) {
            // The exact name is tried first, so "a" and "A" stay separately reachable when both
            // exist.
            if (Exists(current + "/" + name)) {
                exists = true;
            } else if (std::string found = FindIgnoringCase(current, name); !found.empty()) {
                name = std::move(found);
                exists = true;
            }
        }
        current += "/" + name;
        parts.emplace_back(std::move(name), exists);
    }
    return current;
}


std::wstring DevicePath(const std::string& hostPath) {
    std::error_code ec;
    // Both sides have their links resolved, or a root reached through a link would not match. The
    // tail of the path need not exist.
    const fs::path root = fs::weakly_canonical(DeviceRoot(), ec);
    const fs::path path = fs::weakly_canonical(fs::absolute(hostPath, ec), ec);
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return {};
    std::wstring out;
    for (const fs::path& part : relative) {
        if (part == ".") continue;
        out += L'\\';
        out += FromUtf8(part.string());
    }
    // The root itself is relative path ".", which the loop skips, leaving out empty.
    return out.empty() ? L"\\" : out;
}

std::string PlatformStateDir() {
    const std::string dir = DeviceRoot() + "/.ce";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

}  // namespace ce
