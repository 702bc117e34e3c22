// How the browser tells sizes and a transfer's progress, the same in the
// terminal's progress line and the window's download bar.
#pragma once
#include <cstdint>
#include <string>

// "1.2 MB", "800 kB", "12 bytes" (powers of 1000).
std::string SizeText(double bytes);

// "1.2 MB of 2.0 MB (60%), 300 kB/s, 3 s left": `total` 0 while the size is
// unknown ("1.2 MB, 300 kB/s"); no rate before the first second.
std::string ProgressText(uint64_t received, uint64_t total, double seconds);
