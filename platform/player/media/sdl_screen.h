// The window "TCPMP" and the sound device, through SDL2.
#pragma once
#include "media_api.h"

namespace media {

// Opens the window for pictures of `width` x `height` beside `beside`; null
// (and why) when there is no display.
std::unique_ptr<Screen> OpenSdlScreen(int width, int height, const Beside& beside, std::string& why);

}  // namespace media
