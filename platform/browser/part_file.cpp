// Downloads written aside and moved into place (see part_file.h).
#include "part_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

// Writes a download to a side file and renames it over the final name at the end. Open starts the
// file, Write may then run many times, and Commit finishes it; a failure in Write or Commit runs
// Drop, so a new Open must come before more writing. fd_ and partPath_ hold what is still to be
// undone, and clearing them lets Drop be repeated without effect.
PartFile::~PartFile() {
    Drop();
}

void PartFile::Drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!partPath_.empty()) unlink(partPath_.c_str());
    partPath_.clear();
}

bool PartFile::Open(const std::string& hostPath, std::string* why) {
    Drop();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path(), ec);
    hostPath_ = hostPath;
    const std::string part = hostPath + ".part";
    fd_ = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        *why = "cannot write " + part + ": " + std::strerror(errno);
        return false;
    }
    partPath_ = part;
    return true;
}

bool PartFile::Write(std::string_view bytes, std::string* why) {
    while (!bytes.empty()) {
        ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *why = "cannot write " + partPath_ + ": " + std::strerror(written < 0 ? errno : ENOSPC);
            // Runs after *why is set, because close and unlink can change errno and Drop clears
            // partPath_.
            Drop();
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool PartFile::Commit(std::string* why) {
    // A full device may tell only at the close.
    if (fsync(fd_) != 0 && errno != EINVAL) {
        *why = "cannot write " + partPath_ + ": " + std::strerror(errno);
        Drop();
        return false;
    }
    int closed = close(fd_);
    // Forgotten whether or not the close succeeded, so that Drop does not close the same
    // descriptor a second time.
    fd_ = -1;
    if (closed != 0 || std::rename(partPath_.c_str(), hostPath_.c_str()) != 0) {
        *why = "cannot write " + hostPath_ + ": " + std::strerror(errno);
        Drop();
        return false;
    }
    partPath_.clear();
    return true;
}
