/*
 * Copies a three-plane picture into one owned buffer, rows packed without padding, and points the
 * kept planes into it.
 */
#include "kept_picture.h"

#include <algorithm>

void KeptPicture::keep(const media::Picture& from) {
    // Odd sizes round up: 5x3 has 3x2 chroma planes, 27 bytes in all.
    int cw = (from.width + 1) / 2, ch = (from.height + 1) / 2;
    const int widths[3] = {from.width, cw, cw}, heights[3] = {from.height, ch, ch};
    pixels.resize(static_cast<size_t>(from.width) * from.height + 2 * static_cast<size_t>(cw) * ch);
    picture = from;
    uint8_t* out = pixels.data();
    for (int p = 0; p < 3; ++p) {
        picture.planes[p] = out;
        picture.pitches[p] = widths[p];
        for (int y = 0; y < heights[p]; ++y, out += widths[p])
            std::copy_n(from.planes[p] + static_cast<ptrdiff_t>(y) * from.pitches[p], widths[p], out);
    }
}
