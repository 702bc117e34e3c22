// Builds small FLV files byte by byte, remembering where each tag's
// back-pointer stands, so that tests can name the positions they expect.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::test {

class FlvBuilder {
public:
    // The file header; `headerSize` is what the header claims (9 normally).
    explicit FlvBuilder(uint32_t headerSize = 9, size_t padding = 0) {
        bytes_ = std::string("FLV\x01\x05", 5);
        Put32(headerSize);
        bytes_.append(padding, '\0');
    }

    // A tag of `type` at `ms` whose data is `codec` (when >= 0) and then
    // `payload` bytes; answers the position of its back-pointer.
    size_t Tag(int type, uint32_t ms, int codec, size_t payload, uint8_t extension = 0) {
        size_t at = bytes_.size();
        Put32(lastTagSize_);
        uint32_t dataSize = static_cast<uint32_t>(payload + (codec >= 0 ? 1 : 0));
        bytes_.push_back(static_cast<char>(type));
        Put24(dataSize);
        Put24(ms);
        bytes_.push_back(static_cast<char>(extension));
        Put24(0);
        if (codec >= 0)
            bytes_.push_back(static_cast<char>(codec));
        for (size_t i = 0; i < payload; ++i)
            bytes_.push_back(static_cast<char>((at + i) & 0xff));
        lastTagSize_ = 11 + dataSize;
        tags_.push_back(at);
        return at;
    }
    size_t Audio(uint32_t ms, int codec = 0x2F, size_t payload = 16) { return Tag(8, ms, codec, payload); }
    size_t Video(uint32_t ms, bool key, size_t payload = 16) { return Tag(9, ms, key ? 0x12 : 0x22, payload); }

    // The bytes so far plus the final back-pointer.
    std::string Finish() const {
        FlvBuilder copy = *this;
        copy.Put32(lastTagSize_);
        return copy.bytes_;
    }
    const std::string& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    void Put24(uint32_t v) {
        bytes_.push_back(static_cast<char>((v >> 16) & 0xff));
        bytes_.push_back(static_cast<char>((v >> 8) & 0xff));
        bytes_.push_back(static_cast<char>(v & 0xff));
    }
    void Put32(uint32_t v) {
        bytes_.push_back(static_cast<char>(v >> 24));
        Put24(v & 0xffffff);
    }

    std::string bytes_;
    uint32_t lastTagSize_ = 0;
    std::vector<size_t> tags_;
};

}  // namespace ombrix::test
