#include "player_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

namespace {

// The folder that holds this program, found through /proc.
std::string ProgramFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

PlayerLog::PlayerLog() : path_(ProgramFolder() + "/player.log") {}

// One write of the whole line with O_APPEND keeps lines of several threads
// and processes whole.
void PlayerLog::write(std::string_view line) const {
    std::string text(line);
    text += '\n';
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
}
