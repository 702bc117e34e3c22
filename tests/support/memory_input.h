// A file's bytes in memory as the player host's "FILE" input: seekable and
// of known length, so the host treats it as it treats a local file, without
// the cost of writing one. Reads hand out at most `maxRead` bytes, as a slow
// medium may; `reads`, when given, gets the position where each read began.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "stream_input.h"

namespace ombrix::test {

class MemoryInput final : public stream_input {
public:
    MemoryInput(const uint8_t* data, size_t size, size_t maxRead = SIZE_MAX, std::vector<filepos_t>* reads = nullptr)
        : stream_input(INPUT_FILE), data_(data), size_(size), maxRead_(maxRead), reads_(reads) {}

    int Read(void* data, int length) override {
        if (reads_)
            reads_->push_back(static_cast<filepos_t>(pos_));
        const size_t count = pos_ < size_ ? std::min({static_cast<size_t>(length), maxRead_, size_ - pos_}) : 0;
        if (count > 0)
            std::memcpy(data, data_ + pos_, count);
        pos_ += count;
        return static_cast<int>(count);
    }
    int Seek(filepos_t pos) override {
        if (pos < 0)
            return ERR_INVALID_PARAM;
        pos_ = static_cast<size_t>(pos);
        return ERR_NONE;
    }
    filepos_t Length() const override { return static_cast<filepos_t>(size_); }
    bool Seekable() const override { return true; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t maxRead_;
    std::vector<filepos_t>* reads_;
    size_t pos_ = 0;
};

}  // namespace ombrix::test
