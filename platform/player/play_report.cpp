#include "play_report.h"

#include <cmath>
#include <cstdio>

namespace {

// Steps longer than this are gaps, not the frame rate.
constexpr double kMaxStep = 1.0;

}  // namespace

void PlayReport::picture(double time, const std::string& codec) {
    ++pictures_;
    videoName_ = codec;
    if (haveLast_ && time > last_ && time - last_ < kMaxStep)
        ++steps_[std::lround((time - last_) * 1000)];
    haveLast_ = true;
    last_ = time;
}

// The most common step names the rate; the steps near it (a stream stamped
// in whole milliseconds alternates 33 and 34 ms at 30 frames/s) give its
// exact value, and the long ones of a lost picture or a seek stay out.
double PlayReport::frameRate() const {
    long mode = 0, most = 0;
    for (const auto& [step, count] : steps_)
        if (count > most) {
            mode = step;
            most = count;
        }
    if (mode <= 0)
        return 0;
    double sum = 0;
    long count = 0;
    for (const auto& [step, n] : steps_)
        if (step * 2 <= mode * 3) {
            sum += static_cast<double>(step) * n;
            count += n;
        }
    return count > 0 ? 1000.0 * count / sum : 0;
}

void PlayReport::write(const Counts& counts, const PlayEnd& end) const {
    if (pictures_ > 0) {
        char rate[48] = "";
        if (double fps = frameRate(); fps > 0)
            snprintf(rate, sizeof rate, ", %.1f frames/s", fps);
        log_.write("play: stream video " + videoName_ + rate);
    }
    if (!audioName_.empty())
        log_.write("play: stream audio " + audioName_);
    char line[160];
    snprintf(line, sizeof line, "play: shown %ld frames, dropped %ld, sound %.2f s", counts.shown, counts.dropped,
             counts.sound);
    log_.write(line);
    snprintf(line, sizeof line, "play: stream time played %.2f s", counts.played);
    log_.write(line);
    log_.write("play: read " + std::to_string(counts.videoPackets) + " video and " +
               std::to_string(counts.audioPackets) + " audio packets, " + std::to_string(counts.bytes) +
               " bytes, end " + std::to_string(end.result) + " (" + DescribeEnd(end) + ")");
}
