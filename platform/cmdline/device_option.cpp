// The --device option of the platform's programs (see device_option.h).
#include "device_option.h"

#include <ce_internal/device.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace ombrix::cli {

bool UseDevice(std::string_view program, const std::optional<std::string>& dir, bool create) {
    if (dir) {
        if (dir->empty()) {
            std::fprintf(stderr, "%.*s: --device names no folder\n", static_cast<int>(program.size()), program.data());
            return false;
        }
        std::error_code ec;
        // Made absolute so that the path still holds for a program started in another folder; if
        // that fails, the folder is used as typed.
        std::filesystem::path absolute = std::filesystem::absolute(*dir, ec);
        setenv("OMBRIX_DEVICE", (ec ? *dir : absolute.string()).c_str(), 1);
    }
    std::string folder = ce::DeviceFolder();
    // Written back even without `dir`, so that child processes inherit the same folder this one
    // settled on.
    setenv("OMBRIX_DEVICE", folder.c_str(), 1);
    if (create) return true;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // The second stat tells the two failures apart: if it fails, errno holds the reason; if it
        // succeeds, something other than a folder is at that path.
        const char* reason = stat(folder.c_str(), &st) != 0 ? std::strerror(errno) : "not a folder";
        std::fprintf(stderr, "%.*s: no device at %s: %s (ombrix-install --device %s makes one)\n",
                     static_cast<int>(program.size()), program.data(), folder.c_str(), reason, folder.c_str());
        return false;
    }
    return true;
}

std::string DeviceShown() {
    return ce::DeviceFolder();
}

}  // namespace ombrix::cli
