// FLV bytes through the player's host as a seekable input in memory, which
// behaves as a local file does: open with the FLV class, read every packet,
// then seek about and read on.
#include "fuzz_entries.h"

#include <ce/player/common.h>

#include <algorithm>
#include <cstring>

#include "flv_format.h"
#include "stream_input.h"

namespace ombrix::fuzz {

namespace {

// The host's file input without the file: a write and a reopen per run
// would cost ten times the parsing.
class MemoryInput final : public stream_input {
public:
    MemoryInput(const uint8_t* data, size_t size) : stream_input(INPUT_FILE), data_(data), size_(size) {}

    int Read(void* data, int length) override {
        const size_t count = pos_ < size_ ? std::min(static_cast<size_t>(length), size_ - pos_) : 0;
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
    size_t pos_ = 0;
};

// Reads packets until the hook answers anything but success, at most `limit` when given.
void ReadPackets(format_base* format, int limit) {
    for (int i = 0; limit < 0 || i < limit; ++i) {
        format_packet packet;
        int result = Format_Read(format, &packet);
        Ref_Release(&packet.Data);
        if (result != ERR_NONE)
            return;
    }
}

}  // namespace

int FlvEntry(const uint8_t* data, size_t size) {
    FuzzDeviceRoot();
    static const bool registered = DLLRegister(CONTEXT_VERSION) == ERR_NONE;
    if (!registered || size > INT32_MAX)
        return 0;
    stream_input* input = new MemoryInput(data, size);
    format_base* format = nullptr;
    if (Format_Open(FLV_CLASS, input, nullptr, nullptr, &format) != ERR_NONE)
        return 0;
    ReadPackets(format, -1);
    // Backwards with the index the reading built, forwards, and past the end.
    const filepos_t length = static_cast<filepos_t>(size);
    for (filepos_t target : {length / 2, filepos_t{0}, length - 1, length / 3, length + 4096}) {
        Format_SeekPos(format, target);
        ReadPackets(format, 3);
    }
    Format_Close(format);
    return 0;
}

}  // namespace ombrix::fuzz
