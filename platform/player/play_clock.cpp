#include "play_clock.h"

#include <chrono>
#include <cmath>

namespace {

// A stray smaller than this is left alone so that pictures are not jerked
// by the device's coarse position reports.
constexpr double kFollowStray = 0.02;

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

void PlayClock::follow(double media) {
    if (started_ && !paused_ && std::fabs(now() - media) > kFollowStray)
        start(media);
}
