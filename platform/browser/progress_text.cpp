// Sizes and progress in words (see progress_text.h).
#include "progress_text.h"

#include <cmath>
#include <cstdio>

// Turns byte counts and elapsed time into short text, with ProgressText using SizeText for amounts
// and for the rate alike.
std::string SizeText(double bytes) {
    char text[32];
    if (bytes >= 1e6) std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else if (bytes >= 1e3) std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    else std::snprintf(text, sizeof text, "%.0f bytes", bytes);
    return text;
}

std::string ProgressText(uint64_t received, uint64_t total, double seconds) {
    std::string text = SizeText(static_cast<double>(received));
    if (total > 0)
        text += " of " + SizeText(static_cast<double>(total)) + " (" + std::to_string(received * 100 / total) + "%)";
    if (seconds <= 0) return text;
    const double rate = static_cast<double>(received) / seconds;
    text += ", " + SizeText(rate) + "/s";
    // The first test also keeps the unsigned subtraction from wrapping. 500,000 of 2,000,000 bytes
    // after 2 s gives 250 kB/s, and 1,500,000 / 250,000 leaves 6 s.
    if (total > received && rate > 0)
        text += ", " + std::to_string(static_cast<long>(std::ceil((total - received) / rate))) + " s left";
    return text;
}
