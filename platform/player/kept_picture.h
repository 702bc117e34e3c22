// A decoded picture copied out of the codec's buffers, which the codec
// reuses for its next frame.
#pragma once
#include <cstdint>
#include <vector>

#include "media_api.h"

struct KeptPicture {
    std::vector<uint8_t> pixels;  // the three planes, one after the other
    media::Picture picture;       // points into `pixels`

    void keep(const media::Picture& from);
    bool empty() const { return pixels.empty(); }
};
