// The media module, loaded the first time a stream is decoded or shown so
// that the player starts (and --help, --probe run) without libavcodec and SDL2.
#pragma once
#include <string>

#include "media_api.h"

// The module, loaded on first use; null (and why) when it cannot be loaded.
media::Module* LoadMediaModule(std::string& why);
