// player.exe --snapshot SECONDS FILE.png ADDRESS: the picture shown at a
// time of a stream, as a PNG, for people and scripts.
#pragma once
#include <string>

// Decodes `address` up to `seconds` and writes the picture shown then
// (the last one at or before it; the last of the stream when it ends
// earlier) to `pngPath`. The exit status: 0 written, 1 failed (said on stderr).
int WriteSnapshot(double seconds, const std::string& pngPath, const std::string& address);
