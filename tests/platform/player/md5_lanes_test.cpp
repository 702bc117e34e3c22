// The lane-wise MD5 of the frame check against libavutil's MD5, at the
// lengths where the closing padding changes shape and with partly filled
// batches, each lane with a message of its own.
#include "md5_lanes.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/md5.h>
}

#include <vector>

namespace {

std::string Reference(const std::vector<uint8_t>& message) {
    uint8_t sum[16];
    av_md5_sum(sum, message.data(), message.size());
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", sum[i]);
    return hex;
}

TEST(Md5Lanes, EveryLaneAgreesWithLibavutil) {
    // Empty, a tail that just fits the length, one that does not, whole
    // blocks, and a picture-sized message.
    const size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 38016};
    const size_t counts[] = {1, 3, media::kMd5Lanes};
    for (size_t length : lengths) {
        for (size_t count : counts) {
            SCOPED_TRACE("length " + std::to_string(length) + ", " + std::to_string(count) + " lanes");
            std::vector<std::vector<uint8_t>> messages(count, std::vector<uint8_t>(length));
            std::vector<const uint8_t*> pointers;
            for (size_t lane = 0; lane < count; ++lane) {
                for (size_t i = 0; i < length; ++i)
                    messages[lane][i] = static_cast<uint8_t>(i * 31 + lane * 7 + (i >> 8));
                pointers.push_back(messages[lane].data());
            }
            std::vector<std::string> sums(count);
            media::Md5Lanes(pointers.data(), count, length, sums.data());
            for (size_t lane = 0; lane < count; ++lane) {
                EXPECT_EQ(Reference(messages[lane]), sums[lane]) << "lane " << lane;
                EXPECT_EQ(Reference(messages[lane]), media::Md5Hex(messages[lane].data(), length)) << "lane " << lane;
            }
        }
    }
}

}  // namespace
