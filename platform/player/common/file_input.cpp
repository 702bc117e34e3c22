// The "FILE" input: a host file read with plain POSIX calls.
#include "stream_input.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns the descriptor and closes it when destroyed. The length is the one measured at opening and
// does not follow later changes to the file.
class FileInput final : public stream_input {
public:
    FileInput(int fd, filepos_t length) : stream_input(INPUT_FILE), fd_(fd), length_(length) {}
    ~FileInput() override { close(fd_); }

    int Read(void* data, int length) override {
        for (;;) {
            ssize_t got = read(fd_, data, static_cast<size_t>(length));
            // At the end of the file got is 0, which is returned as a plain result and not
            // recorded as a failure.
            if (got >= 0) {
                pos_ += static_cast<filepos_t>(got);
                return static_cast<int>(got);
            }
            // A read interrupted by a signal is tried again; other errors are recorded with the
            // position they happened at.
            if (errno != EINTR) {
                Failure = ERR_DEVICE_ERROR;
                FailedAt = pos_;
                return ERR_DEVICE_ERROR;
            }
        }
    }

    int Seek(filepos_t pos) override {
        // A refused seek leaves pos_ unchanged. Seeking past the end succeeds, and reads there
        // return 0.
        if (pos < 0 || lseek(fd_, pos, SEEK_SET) < 0)
            return ERR_INVALID_PARAM;
        pos_ = pos;
        return ERR_NONE;
    }

    filepos_t Length() const override { return length_; }
    bool Seekable() const override { return true; }

private:
    int fd_;
    filepos_t length_;
    filepos_t pos_ = 0;
};

}  // namespace

namespace ce::player {

// Opens a host file for reading; files beyond the 2 GiB positions reach are refused.
int OpenFileInput(const std::string& hostPath, stream_input** input) {
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ERR_FILE_NOT_FOUND : ERR_DEVICE_ERROR;
    struct stat st {};
    // open also accepts a directory for reading, so the type is checked here. A size of 2147483647
    // still passes.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
        close(fd);
        return ERR_NOT_SUPPORTED;
    }
    *input = new FileInput(fd, static_cast<filepos_t>(st.st_size));
    return ERR_NONE;
}

}  // namespace ce::player
