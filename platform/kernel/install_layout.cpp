#include <ce_internal/install_layout.h>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ce {

std::string ProgramPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

std::string ProgramFolder() {
    const fs::path self = ProgramPath();
    return !self.has_parent_path() ? std::string(".") : self.parent_path().string();
}

// OMBRIX_LIBRARY_FROM_PROGRAMS is the install layout's path from the
// programs' folder to the library folder ("../lib/ombrix"); a build tree or
// a device has no such folder beside its programs.
std::string CompanionFolder() {
    std::string own = ProgramFolder();
    std::error_code ec;
    fs::path installed = (fs::path(own) / OMBRIX_LIBRARY_FROM_PROGRAMS).lexically_normal();
    return fs::is_directory(installed, ec) ? installed.string() : own;
}

std::string PlatformLibraryFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&PlatformLibraryFolder), &info) || !info.dli_fname)
        return ProgramFolder();
    std::error_code ec;
    fs::path library = fs::canonical(info.dli_fname, ec);
    return ec ? ProgramFolder() : library.parent_path().string();
}

}  // namespace ce
