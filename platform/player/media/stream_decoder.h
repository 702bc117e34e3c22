// One stream's codec from libavcodec, chosen from the stream description
// the format plug-in announced.
#pragma once
#include "media_api.h"

namespace media {

// The decoder for `format`; null (and why) when no codec fits it.
std::unique_ptr<Decoder> OpenStreamDecoder(const packetformat& format, std::string& why);

}  // namespace media
