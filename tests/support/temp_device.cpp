/*
 * Builds a temporary folder that stands for a device and points OMBRIX_DEVICE at it, so that
 * programs started meanwhile inherit it. File operations translate device paths through hostPath
 * and then work on ordinary host files. The destructor uses that same variable to find processes
 * left on the device, ends them, restores the earlier value and removes the folder. The variable
 * belongs to the whole process, so nested devices must end in reverse order of creation.
 */
#include "temp_device.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ombrix::test {

TempDevice::TempDevice() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ombrix-device-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards pattern holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    if (const char* old = std::getenv("OMBRIX_DEVICE")) {
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("OMBRIX_DEVICE", root_.c_str(), 1);
    // Even with empty contents, writeFile puts the "offline" line into this file.
    writeFile(kHostTable, "");
}

namespace {

// Ends every process still running on the device at `root` (players a test
// started and did not stop), so that no test leaves anything behind.
void KillDeviceProcesses(const std::string& root) {
    const std::string marker = "OMBRIX_DEVICE=" + root;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // The test process may itself carry the marker, for instance when it was started with this
        // variable, and must not kill itself.
        if (pid == getpid()) continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        // Entries in /proc environ end in a zero byte. The whole entry is compared, so a root that
        // merely begins with this one does not match.
        while (std::getline(environ, variable, '\0')) {
            if (variable == marker) {
                kill(pid, SIGKILL);
                break;
            }
        }
    }
}

}  // namespace

TempDevice::~TempDevice() {
    // Comes before the removal, so that these processes do not go on writing into the folder while
    // it is deleted.
    KillDeviceProcesses(root_);
    if (hadPrevious_) setenv("OMBRIX_DEVICE", previous_.c_str(), 1);
    else unsetenv("OMBRIX_DEVICE");
    std::error_code ec;
    // Setting OMBRIX_KEEP_DEVICE to any value, even an empty one, keeps the folder for inspection.
    // The error code stops a failed removal from throwing out of the destructor.
    if (!std::getenv("OMBRIX_KEEP_DEVICE")) fs::remove_all(root_, ec);
}

// With root /tmp/d, "\\Windows\\hosts" becomes /tmp/d/Windows/hosts; a path without the leading
// backslash gets its slash added.
std::string TempDevice::hostPath(std::string_view devicePath) const {
    std::string out = root_;
    if (devicePath.empty() || devicePath.front() != '\\') out += '/';
    for (char c : devicePath) out += (c == '\\') ? '/' : c;
    return out;
}

void TempDevice::writeFile(std::string_view devicePath, std::string_view contents) const {
    fs::path p = hostPath(devicePath);
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    // A test's host table keeps the device offline.
    const bool offline = contents.rfind("offline\n", 0) == 0 || contents.find("\noffline\n") != std::string_view::npos;
    // "offline" must be a whole line ended by "\n" to count. The path is compared exactly, so
    // another spelling of it gets no added line.
    if (devicePath == kHostTable && !offline) f << "offline\n";
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string TempDevice::readFile(std::string_view devicePath) const {
    std::ifstream f(hostPath(devicePath), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempDevice::exists(std::string_view devicePath) const {
    return fs::exists(hostPath(devicePath));
}

void TempDevice::makeDir(std::string_view devicePath) const {
    fs::create_directories(hostPath(devicePath));
}

void TempDevice::install(const std::string& hostFile, std::string_view devicePath) const {
    fs::path to = hostPath(devicePath);
    fs::create_directories(to.parent_path());
    fs::copy_file(hostFile, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
}

std::string BuildDir() { return OMBRIX_BUILD_DIR; }
std::string SourceDir() { return OMBRIX_SOURCE_DIR; }

}  // namespace ombrix::test
