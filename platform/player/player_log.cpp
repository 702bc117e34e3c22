#include "player_log.h"

#include <ce_internal/install_layout.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

PlayerLog::PlayerLog() : path_(ce::ProgramFolder() + "/player.log") {}

// One write of the whole line with O_APPEND keeps lines of several threads
// and processes whole; the lock keeps them out of a trim under way.
void PlayerLog::write(std::string_view line) const {
    std::string text(line);
    text += '\n';
    int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    flock(fd, LOCK_EX);
    struct stat info {};
    if (fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) + text.size() > kMaxBytes)
        dropOlderHalf(fd);
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);  // and the lock with it
}

// Keeps the lines of the newer half of the file, in place.
void PlayerLog::dropOlderHalf(int fd) const {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size <= 0) return;
    std::string text(static_cast<size_t>(info.st_size), '\0');
    if (pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return;
    size_t cut = text.find('\n', text.size() / 2);
    cut = cut == std::string::npos ? text.size() : cut + 1;
    std::string kept = "(older lines dropped)\n" + text.substr(cut);
    // A descriptor without O_APPEND, whose writes go where they are told.
    int rewrite = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (rewrite < 0) return;
    if (pwrite(rewrite, kept.data(), kept.size(), 0) == static_cast<ssize_t>(kept.size()) &&
        ftruncate(rewrite, static_cast<off_t>(kept.size())) != 0) {
        // Nothing more to do: the next line still goes to the end of what is there.
    }
    close(rewrite);
}

void RepeatedLines::write(std::string_view line) {
    if (seen_++ < written_) log_.write(line);
}

void RepeatedLines::close() {
    if (seen_ > written_) log_.write("play: suppressed \u2026and " + std::to_string(seen_ - written_) + " more like it");
    seen_ = 0;
}
