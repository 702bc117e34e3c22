#include "sound_output.h"

#include <algorithm>
#include <cstdio>

namespace {

// How much sound waits for the first picture to open the window (and its sound device).
constexpr double kMaxEarlySound = 2.0;

}  // namespace

bool SoundOutput::hold(const media::Sound& sound, double time) {
    Early early;
    early.time = time;
    early.samples.assign(sound.samples, sound.samples + static_cast<size_t>(sound.frames) * sound.channels);
    early.sound = sound;
    early_.push_back(std::move(early));
    double waited = time + static_cast<double>(sound.frames) / sound.rate - early_.front().time;
    return waited <= kMaxEarlySound;
}

void SoundOutput::release(media::Screen* screen) {
    std::deque<Early> early;
    early.swap(early_);
    for (Early& e : early) {
        e.sound.samples = e.samples.data();
        play(e.sound, e.time, screen);
    }
}

void SoundOutput::play(const media::Sound& sound, double time, media::Screen* screen) {
    if (!any_) {
        any_ = true;
        if (screen && screen->openSound(sound.rate, sound.channels)) {
            device_ = screen;
        } else if (screen) {
            log_.write("play: no sound device; playing without sound");
            fputs("player.exe: no sound device; playing without sound\n", stderr);
        }
    }
    double length = static_cast<double>(sound.frames) / sound.rate;
    // Sound plays on without gaps: its time stamps place only its start.
    if (!anchored_) {
        anchored_ = true;
        end_ = time;
        silentStart_ = time;
    }
    end_ += length;
    if (device_) {
        device_->queueSound(sound);
        handed_ += length;
    }
}

double SoundOutput::heard() const {
    return end_ - device_->soundQueued() - device_->soundLatency();
}

void SoundOutput::follow(PlayClock& clock) const {
    if (device_ && anchored_ && device_->soundQueued() > 0)
        clock.follow(heard());
}

bool SoundOutput::done(double now) const {
    if (!anchored_)
        return true;
    if (device_)
        return device_->soundQueued() <= 0;
    return now >= end_;
}

void SoundOutput::pause(bool paused) {
    if (device_)
        device_->pauseSound(paused);
}

void SoundOutput::clear(double now) {
    early_.clear();
    played_ = played(now);
    if (device_)
        device_->clearSound();
    handed_ = 0;
    anchored_ = false;
    end_ = 0;
}

double SoundOutput::played(double now) const {
    if (!anchored_)
        return played_;
    if (device_)
        return played_ + std::max(0.0, handed_ - device_->soundQueued());
    return played_ + std::clamp(now - silentStart_, 0.0, end_ - silentStart_);
}
