// The time of the media being played, in seconds: a time source anchored
// to a media time, stopped while paused, and pulled to the position of the
// sound being heard while a sound device plays, so that pictures follow
// the sound.
#pragma once
#include <functional>

class PlayClock {
public:
    // Seconds of a clock that never goes back; the steady clock by default.
    using Source = std::function<double()>;
    static double SteadySeconds();

    explicit PlayClock(Source source = SteadySeconds) : source_(std::move(source)) {}
    // From now on the clock reads `media` and runs (unless paused).
    void start(double media);
    bool started() const { return started_; }
    // Not started again, as after a seek; a pause stays.
    void reset() { started_ = false; anchor_ = 0; }
    double now() const;
    // A paused clock keeps its position until it runs again.
    void pause(bool paused);
    bool paused() const { return paused_; }
    // The sound heard now belongs to a media time between `earliest` and
    // `latest`; a clock outside that span is set to its middle.
    void follow(double earliest, double latest);
    // The time source's reading now.
    double source() const { return source_(); }

private:
    Source source_;
    bool started_ = false;
    bool paused_ = false;
    double anchor_ = 0;  // media time at `since_`
    double since_ = 0;   // the source's time at the anchor
};
