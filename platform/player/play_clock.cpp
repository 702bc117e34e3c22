#include "play_clock.h"

#include <cmath>

namespace {

// A stray smaller than this is left alone so that pictures are not jerked
// by the device's coarse position reports.
constexpr double kFollowStray = 0.02;

}  // namespace

void PlayClock::start(double media) {
    anchor_ = media;
    since_ = Steady::now();
    started_ = true;
}

double PlayClock::now() const {
    if (!started_ || paused_)
        return anchor_;
    return anchor_ + std::chrono::duration<double>(Steady::now() - since_).count();
}

void PlayClock::pause(bool paused) {
    if (paused == paused_)
        return;
    anchor_ = now();
    since_ = Steady::now();
    paused_ = paused;
}

void PlayClock::follow(double media) {
    if (started_ && !paused_ && std::fabs(now() - media) > kFollowStray)
        start(media);
}
