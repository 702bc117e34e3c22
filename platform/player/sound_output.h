// The sound of a play: to the window's sound device when there is one,
// else counted as played as the clock passes it. It knows the media time
// of the sound heard now, which the clock follows: what was handed to the
// device, less what still waits in the device's queue and in its own buffer.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "media_api.h"
#include "play_clock.h"
#include "player_log.h"

class SoundOutput {
public:
    explicit SoundOutput(PlayerLog& log) : log_(log) {}

    // Sound decoded while the window (and with it the device) is not yet
    // open waits for it, up to a bound; true when it was kept.
    bool hold(const media::Sound& sound, double time);
    // The window opened (or failed to): the device is the screen's, and
    // what waited goes to it.
    void release(media::Screen* screen);
    // Plays sound whose first sample belongs to media time `time`.
    void play(const media::Sound& sound, double time, media::Screen* screen);
    bool any() const { return any_; }
    bool toDevice() const { return device_ != nullptr; }
    // Pulls the clock to the sound being heard, while the device plays:
    // each time the device has taken more sound, since the position is
    // known best just then. It was taken at some moment since the last
    // look, so what is heard now lies in a span as long as the time since.
    void follow(PlayClock& clock);
    // The media time of the sound heard now; meaningful while toDevice().
    double heard() const;
    // True once every sound handed over was played.
    bool done(double now) const;
    void pause(bool paused);
    // Drops what waits (at a seek, the clock reading `now`).
    void clear(double now);
    // Seconds of sound played so far; headless, what the clock passed.
    double played(double now) const;
    // Media time at the end of the sound handed over so far.
    double end() const { return end_; }

private:
    struct Early {
        double time = 0;
        std::vector<int16_t> samples;
        media::Sound sound;
    };

    PlayerLog& log_;
    media::Screen* device_ = nullptr;
    bool any_ = false;
    bool anchored_ = false;  // end_ holds a time since the start or the last seek
    double end_ = 0;
    double handed_ = 0;  // seconds handed to the device since the last seek
    double played_ = 0;  // seconds played before the last seek
    double silentStart_ = 0;  // headless: media time the sound since the last seek began at
    double taken_ = -1;       // media time up to which the device had taken sound at the last look
    double lookedAt_ = -1;    // the clock's source time at the last look
    std::deque<double> takes_;  // seconds of sound the device took at each of its last takes
    std::deque<Early> early_;
};
