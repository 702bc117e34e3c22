// What the player does with a format plug-in: loading the plug-ins beside
// the program, opening an address with the format class it selects, and
// the text lines that describe streams and packets.
#pragma once
#include <ce/player/common.h>

#include <string>

// Loads every "*.plg" of the program's folder, once per process.
void LoadFormatPlugins();

// Opens `address` (UTF-8: device path, host path or http:// address) with the
// format class its extension or content type selects and runs the init hook.
// ERR_ result; `why` names what failed.
int OpenFormat(const std::string& address, format_streamnotify notify, void* context, format_base** format,
               std::string& why);

// An ERR_ result in words: "end of stream", "not found", ...
const char* ResultWords(int result);

// "stream audio format=0x55 channels=2 rate=44100 bits=16 byterate=176400" or "stream video fourcc=FLV1".
std::string DescribeStream(const format_stream* stream);
// "packet audio time=<reference time> size=<bytes> key=<0|1>".
std::string DescribePacket(const format_packet& packet);
