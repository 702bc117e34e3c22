// MD5 of several messages at once, side by side in the lanes of vector
// registers. One message's MD5 is a chain of dependent steps that keeps a
// core far below its width; hashing the decoded pictures of a clip is what
// a frame-by-frame check spends most of its time on, and the lanes fill
// the core.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace media {

constexpr size_t kMd5Lanes = 16;

// The MD5 sums, in lower-case hex, of `count` (at most kMd5Lanes) messages
// of `length` bytes each.
void Md5Lanes(const uint8_t* const* messages, size_t count, size_t length, std::string* sums);

// The MD5 sum of one message, in lower-case hex.
std::string Md5Hex(const uint8_t* message, size_t length);

}  // namespace media
