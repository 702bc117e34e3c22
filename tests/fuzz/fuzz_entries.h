// The fuzz targets' bodies, shared by the libFuzzer drivers and by the
// replay test that runs every stored corpus file in the normal test run.
// Each takes any bytes and must neither crash nor leak on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ombrix::fuzz {

// The FLV plug-in through the player's host: the bytes as a local file,
// opened, read to the end, then sought and read again.
int FlvEntry(const uint8_t* data, size_t size);
// The page-text scanners: chunked and whole-text searches, alternatives.
int ScanEntry(const uint8_t* data, size_t size);
// The link classifier and the link helpers on a wide link.
int LinkEntry(const uint8_t* data, size_t size);
// The tv-links redirect rules and the Megavideo decoder.
int TvlinksEntry(const uint8_t* data, size_t size);

// The bytes as a narrow text, NUL bytes left out.
std::string NarrowInput(const uint8_t* data, size_t size);
// The bytes as a wide text: a byte below 0x80 is that character, a higher one
// joins the next byte into a character up to 0x7FFF; NUL characters are left out.
std::wstring WideInput(const uint8_t* data, size_t size);

// Makes the process's throw-away device (once) with trace lines and message
// boxes out of the way; answers the device's root folder.
const char* FuzzDeviceRoot();

}  // namespace ombrix::fuzz
