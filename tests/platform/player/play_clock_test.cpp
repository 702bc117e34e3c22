// The play clock on a time source the test turns by hand, and the sound
// output's part in it: the clock follows the sound heard, which is what was
// handed to the device less what waits in its queue and its own buffer.
#include <gtest/gtest.h>

#include <vector>

#include "play_clock.h"
#include "sound_output.h"

namespace {

struct HandTurned {
    double seconds = 100;
    PlayClock::Source source() {
        return [this] { return seconds; };
    }
};

TEST(PlayClock, StartsPausesAndKeepsItsPlace) {
    HandTurned time;
    PlayClock clock(time.source());
    EXPECT_FALSE(clock.started());
    EXPECT_DOUBLE_EQ(0, clock.now());
    clock.start(5);
    EXPECT_DOUBLE_EQ(5, clock.now());
    time.seconds += 1.5;
    EXPECT_DOUBLE_EQ(6.5, clock.now());
    // A pause keeps the position however long it lasts, and the clock goes on from there.
    clock.pause(true);
    time.seconds += 60;
    EXPECT_DOUBLE_EQ(6.5, clock.now());
    clock.pause(true);
    EXPECT_DOUBLE_EQ(6.5, clock.now());
    clock.pause(false);
    time.seconds += 0.25;
    EXPECT_DOUBLE_EQ(6.75, clock.now());
}

TEST(PlayClock, FollowsTheSoundOnlyWhenItStrayed) {
    HandTurned time;
    PlayClock clock(time.source());
    clock.follow(3, 3);  // not started: nothing to follow
    EXPECT_FALSE(clock.started());
    clock.start(10);
    clock.follow(9.99, 10.03);  // the sound heard may be where the clock is
    EXPECT_DOUBLE_EQ(10, clock.now());
    clock.follow(10.001, 10.01);  // a stray of the reports' rounding
    EXPECT_DOUBLE_EQ(10, clock.now());
    clock.follow(9.5, 9.52);  // ahead of the sound: to the middle of where it may be
    EXPECT_DOUBLE_EQ(9.51, clock.now());
    clock.follow(9.53, 9.53);  // behind it
    EXPECT_DOUBLE_EQ(9.53, clock.now());
    time.seconds += 1;
    EXPECT_DOUBLE_EQ(10.53, clock.now());
    clock.pause(true);
    clock.follow(20, 20);  // a paused clock stays where it is
    EXPECT_DOUBLE_EQ(10.53, clock.now());
}

TEST(PlayClock, ASeekStartsItAgainAtTheNewPlace) {
    HandTurned time;
    PlayClock clock(time.source());
    clock.start(40);
    time.seconds += 2;
    clock.pause(true);
    clock.reset();
    EXPECT_FALSE(clock.started());
    EXPECT_TRUE(clock.paused());
    clock.start(30);
    time.seconds += 5;
    EXPECT_DOUBLE_EQ(30, clock.now());  // still paused
    clock.pause(false);
    time.seconds += 1;
    EXPECT_DOUBLE_EQ(31, clock.now());
}

// A sound device that takes sound and reports what waits in its queue and
// in its own buffer as the test sets it.
class CountingDevice final : public media::Screen {
public:
    double queued = 0;
    double latency = 0;
    double handed = 0;

    void show(const media::Picture&) override {}
    media::ScreenEvent poll() override { return media::ScreenEvent::None; }
    void toggleFullScreen() override {}
    void showText(const std::string&) override {}
    void setTitle(const std::string&) override {}
    bool openSound(int, int) override { return true; }
    void queueSound(const media::Sound& sound) override { handed += static_cast<double>(sound.frames) / sound.rate; }
    double soundQueued() const override { return queued; }
    double soundLatency() const override { return latency; }
    void clearSound() override { queued = 0; }
    void pauseSound(bool) override {}
};

// Sound played to the counting device, one second at a time, on a clock of a hand-turned time.
class SoundClock : public ::testing::Test {
protected:
    void playSecond(double time) { sound.play(second, time, &device); }

    PlayerLog log;
    CountingDevice device;
    SoundOutput sound{log};
    std::vector<int16_t> samples = std::vector<int16_t>(8000, 0);
    media::Sound second{samples.data(), 8000, 1, 8000};
    HandTurned time;
    PlayClock clock{time.source()};
};

TEST_F(SoundClock, FollowsTheSoundHeardPastTheDeviceBuffer) {
    playSecond(10.0);
    playSecond(11.0);
    EXPECT_DOUBLE_EQ(2, device.handed);
    EXPECT_DOUBLE_EQ(12, sound.end());
    // Of the two seconds, 0.75 s wait in the queue and 0.25 s in the device's buffer: 11 s is heard now.
    device.queued = 0.75;
    device.latency = 0.25;
    EXPECT_DOUBLE_EQ(11, sound.heard());
    clock.start(11.5);
    sound.follow(clock);
    EXPECT_DOUBLE_EQ(11, clock.now());
    EXPECT_FALSE(sound.done(clock.now()));
    device.queued = 0;
    EXPECT_TRUE(sound.done(clock.now()));
}

// The device takes sound at a moment between two looks: by the second look
// it has been heard for anything up to the time since the first.
TEST_F(SoundClock, FollowsATakeSeenBetweenTwoLooks) {
    playSecond(0.0);
    device.latency = 0.05;
    device.queued = 0.9;  // 0.05 s heard
    clock.start(0.05);
    sound.follow(clock);
    EXPECT_DOUBLE_EQ(0.05, clock.now());
    // 0.04 s later the device has taken another 0.05 s: 0.1 s was heard at
    // the take, and the take came within those 0.04 s.
    time.seconds += 0.04;
    device.queued = 0.85;
    sound.follow(clock);
    EXPECT_NEAR(0.12, clock.now(), 1e-12);
    // Nothing taken: nothing new known; the clock runs on.
    time.seconds += 0.01;
    sound.follow(clock);
    EXPECT_NEAR(0.13, clock.now(), 1e-12);
    // A take seen 0.01 s after the last look that puts the sound heard now
    // between 0.135 s and 0.145 s: the clock, at 0.14 s, is left alone.
    time.seconds += 0.01;
    device.queued = 0.815;
    sound.follow(clock);
    EXPECT_NEAR(0.14, clock.now(), 1e-12);
}

}  // namespace
