#include "play_clock.h"

#include <chrono>

namespace {

// A stray smaller than this is left alone: the clock is not set again for
// the rounding of the device's reports.
constexpr double kFollowStray = 0.002;

}  // namespace

double PlayClock::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PlayClock::start(double media) {
    anchor_ = media;
    since_ = source_();
    started_ = true;
}

double PlayClock::now() const {
    if (!started_ || paused_)
        return anchor_;
    return anchor_ + (source_() - since_);
}

void PlayClock::pause(bool paused) {
    if (paused == paused_)
        return;
    anchor_ = now();
    since_ = source_();
    paused_ = paused;
}

void PlayClock::follow(double earliest, double latest) {
    if (!started_ || paused_)
        return;
    double at = now();
    if (at < earliest - kFollowStray || at > latest + kFollowStray)
        start((earliest + latest) / 2);
}
