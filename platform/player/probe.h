// player.exe --probe: the demultiplexer's view of a file or stream, one
// line per stream and packet, for people and scripts; with --decode one
// line per decoded frame with its MD5, as FFmpeg's framemd5 prints it.
#pragma once
#include <ce/player/common.h>

#include <string>
#include <vector>

// Prints the streams and packets (or decoded frames) of `address`, then
// seeks to each of `seeks` and prints where it landed; the exit status.
int RunProbe(const std::string& address, bool decode, const std::vector<filepos_t>& seeks);
