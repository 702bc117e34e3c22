// The time of the media being played, in seconds: the wall clock anchored
// to a media time, stopped while paused, and pulled to the sound device's
// position while the device plays, so that pictures follow the sound.
#pragma once
#include <chrono>

class PlayClock {
public:
    // From now on the clock reads `media` and runs.
    void start(double media);
    bool started() const { return started_; }
    double now() const;
    void pause(bool paused);
    bool paused() const { return paused_; }
    // The sound heard now belongs to `media`; the clock follows it when it strayed.
    void follow(double media);

private:
    using Steady = std::chrono::steady_clock;
    bool started_ = false;
    bool paused_ = false;
    double anchor_ = 0;  // media time at `since_`
    Steady::time_point since_;
};
