// A picture as a PNG file, through libavcodec's PNG encoder.
#pragma once
#include "media_api.h"

namespace media {

bool WritePicturePng(const Picture& picture, const std::string& path, std::string& why);

}  // namespace media
