#include "sound_output.h"

#include <algorithm>
#include <vector>
#include <cstdio>

namespace {

// How much sound waits for the first picture to open the window (and its sound device).
constexpr double kMaxEarlySound = 2.0;
// How many of the device's last takes of sound tell the size of its buffer.
constexpr size_t kTakesKept = 15;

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
            log_.write("play: sound: no sound device; playing without sound");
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

// The sound the device took last is heard from its start on: the device's
// own buffer is what it says it is, or what it was seen to take at a time
// when that is more (a sound library that converts for its device takes
// larger pieces than it reports). Seen: the middle of the last few takes,
// so that the first fill and a refill after a stall do not count.
double SoundOutput::heard() const {
    double seen = 0;
    if (takes_.size() >= 3) {
        std::vector<double> sorted(takes_.begin(), takes_.end());
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        seen = sorted[sorted.size() / 2];
    }
    return end_ - device_->soundQueued() - std::max(device_->soundLatency(), seen);
}

void SoundOutput::follow(PlayClock& clock) {
    if (!device_ || !anchored_)
        return;
    double queued = device_->soundQueued();
    double taken = end_ - queued;
    if (taken_ >= 0 && taken > taken_) {
        takes_.push_back(taken - taken_);
        if (takes_.size() > kTakesKept)
            takes_.pop_front();
    }
    double looked = clock.source();
    if (queued > 0 && taken != taken_) {
        double heardThen = heard();
        clock.follow(heardThen, heardThen + (lookedAt_ >= 0 ? looked - lookedAt_ : 0.0));
    }
    taken_ = taken;
    lookedAt_ = looked;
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
    taken_ = -1;
    lookedAt_ = -1;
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
