#include "play_address.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "browser_window_rect.h"
#include "media_loader.h"
#include "packet_queue.h"
#include "packet_reader.h"
#include "picture_output.h"
#include "play_clock.h"
#include "play_report.h"
#include "playlist_entry.h"
#include "sound_output.h"
#include "stream_codecs.h"

namespace {

// How far decoding runs ahead of the clock, and how many pictures wait at most.
constexpr double kReadAhead = 0.5;
constexpr size_t kMaxPictures = 64;
// The packets read ahead of decoding at most.
constexpr size_t kQueueBytes = 8 * 1024 * 1024;
constexpr size_t kQueuePackets = 4096;
// Seeking with the arrow keys.
constexpr double kSeekStep = 10.0;
// The longest wait between two looks at the keys and the stop request.
constexpr auto kTick = std::chrono::milliseconds(10);
// The window that opens only to say why nothing plays.
constexpr int kMessageWidth = 480;
constexpr int kMessageHeight = 270;
constexpr const char* kTitle = "TCPMP";
constexpr const char* kWaiting = "waiting for data\u2026";
// Corrupt packets and stalls logged one by one at most; the rest are counted.
constexpr long kLinesOfAKind = 5;

double SteadySeconds() { return PlayClock::SteadySeconds(); }

class Player {
public:
    Player(PlayerLog& log, const PlaySettings& settings)
        : log_(log),
          settings_(settings),
          queue_(kQueueBytes, kQueuePackets),
          reader_(log, queue_),
          sound_(log),
          report_(log),
          corrupt_(log, kLinesOfAKind),
          stalls_(log, kLinesOfAKind) {}

    PlayEnd run(const std::string& target) {
        std::string address = target;
        if (IsPlaylistName(target)) {
            auto entry = ReadPlaylistEntry(PlaylistHostPath(target));
            if (!entry) {
                log_.write("error: no entry in playlist " + target);
                PlayEnd end;
                end.reason = EndReason::Failed;
                end.result = ERR_FILE_NOT_FOUND;
                end.why = "the playlist names nothing to play";
                sayWhy(target, end);
                return end;
            }
            address = *entry;
        }
        log_.write("open " + address);
        statusLine_ = isatty(STDERR_FILENO) != 0;
        reader_.start(address);
        PlayEnd end = play();
        if (statusLine_)
            fputs("\n", stderr);
        reader_.stop();
        corrupt_.close();
        stalls_.close();
        playing_ = false;
        if (reader_.opened())
            report(end);
        if (PlayFailed(end))
            sayWhy(address, end);
        else if (end.reason == EndReason::EndOfStream && screen_ && settings_.keepWindow)
            waitForClose();
        return end;
    }

private:
    bool stopping() const { return settings_.stop && settings_.stop->load(); }

    static PlayEnd Closed() {
        PlayEnd end;
        end.reason = EndReason::Closed;
        return end;
    }

    // The loop of decoding and showing; answers how the play ended.
    PlayEnd play() {
        while (!stopping()) {
            if (!handleEvents())
                return Closed();
            if (userPaused_) {
                std::this_thread::sleep_for(kTick);
                continue;
            }
            feed();
            if (!ended_) {
                if (std::optional<PlayEnd> end = queue_.ended()) {
                    ended_ = true;
                    end_ = *end;
                    drainCodecs();
                    if (!reader_.opened())
                        return end_;
                }
            }
            // The clock starts once the first frames (and the window) are ready.
            if (!clock_.started() && decodedAny_) {
                clock_.start(firstTime_);
                startedAt_ = firstTime_;
            }
            sound_.follow(clock_);
            double now = clock_.now();
            pictures_.present(now, screen_.get());
            watchForStall(now);
            showStatus(now);
            if (ended_ && pictures_.empty() && sound_.done(now))
                return end_;
            waitForNext(now);
        }
        return Closed();
    }

    // Keys and window events; false when the person closed the player.
    bool handleEvents() {
        if (!screen_)
            return true;
        for (;;) {
            switch (screen_->poll()) {
                case media::ScreenEvent::None:
                    return true;
                case media::ScreenEvent::Quit:
                    if (settings_.close)
                        settings_.close();
                    return false;
                case media::ScreenEvent::Pause:
                    if (!playing_)
                        break;
                    userPaused_ = !userPaused_;
                    holdClock();
                    sound_.pause(userPaused_);
                    log_.write(userPaused_ ? "play: stopped for a pause" : "play: started again");
                    break;
                case media::ScreenEvent::Back:
                    seek(-kSeekStep);
                    break;
                case media::ScreenEvent::Forward:
                    seek(kSeekStep);
                    break;
                case media::ScreenEvent::FullScreen:
                    screen_->toggleFullScreen();
                    break;
            }
        }
    }

    // The clock stands while the person paused or the stream stalled.
    void holdClock() { clock_.pause(userPaused_ || stalled_); }

    // True while decoding should run further ahead of the clock.
    bool wantsMore() const {
        if (!decodedAny_)
            return true;
        double now = clock_.started() ? clock_.now() : firstTime_;
        if (pictures_.size() >= kMaxPictures)
            return false;
        bool pictureShort = pictures_.empty() || pictures_.lastTime() - now < kReadAhead;
        bool soundShort = sound_.any() && sound_.end() - now < kReadAhead;
        return pictureShort || soundShort;
    }

    // Decodes packets from the queue while the play wants more.
    void feed() {
        while (wantsMore()) {
            std::optional<QueuedPacket> packet = queue_.take();
            if (!packet)
                return;
            decode(*packet);
        }
    }

    // Hands a packet to its stream's codec; a packet the codec refuses is skipped.
    void decode(const QueuedPacket& queued) {
        const format_packet& packet = queued.packet();
        std::string why;
        media::Decoder* decoder = codecs_.decoderFor(packet.Stream, why);
        if (!why.empty())
            log_.write("play: stream " + std::to_string(packet.Stream->No) + " stays silent: " + why);
        if (!decoder)
            return;
        auto ticks = static_cast<tick_t>(std::clamp(queued.time() * TICKSPERSEC, 0.0, 2147483647.0));
        if (!decoder->send(packet.Data.Data, packet.Data.Length, ticks, why))
            corrupt_.write(std::string("play: skipped a corrupt ") + (queued.video() ? "video" : "audio") +
                           " packet at " + std::to_string(TicksToMs(packet.RefTime)) + " ms: " + why);
        takeFrames(*decoder);
    }

    // What the codecs still hold comes out at the end.
    void drainCodecs() {
        codecs_.forEach([&](media::Decoder& d) {
            std::string ignored;
            d.send(nullptr, 0, 0, ignored);
            takeFrames(d);
        });
        sound_.release(screen_.get());
    }

    void takeFrames(media::Decoder& decoder) {
        while (const media::Frame* frame = decoder.receive()) {
            double time = static_cast<double>(frame->time) / TICKSPERSEC;
            if (frame->video)
                openScreen(frame->picture.width, frame->picture.height);
            if (!decodedAny_ || time < firstTime_)
                firstTime_ = time;
            decodedAny_ = true;
            if (frame->video) {
                report_.picture(time, decoder.describe());
                pictures_.take(frame->picture, time, screen_ != nullptr);
            } else {
                report_.sound(decoder.describe());
                takeSound(frame->sound, time);
            }
        }
    }

    // With a display, the window opens for the first picture, sized for it.
    void openScreen(int width, int height) {
        if (!settings_.display || screenTried_)
            return;
        screenTried_ = true;
        std::string why;
        if (media::Module* module = LoadMediaModule(why))
            screen_ = module->openScreen(width, height, BrowserWindowRect(), why);
        if (!screen_)
            log_.write("play: showing no window: " + why);
        sound_.release(screen_.get());
    }

    void takeSound(const media::Sound& sound, double time) {
        // In a file whose sound comes first, the device opens with the window,
        // at the first picture; the sound before it waits rather than go to none.
        if (settings_.display && !screenTried_ && !sound_.any()) {
            if (!sound_.hold(sound, time))
                sound_.release(nullptr);
            return;
        }
        sound_.play(sound, time, screen_.get());
    }

    // A read that waits with nothing left to play is a stall: the clock
    // stands, and the status line and the window's title say so.
    void watchForStall(double now) {
        bool stalled = !ended_ && queue_.empty() && reader_.waiting() && pictures_.empty() && sound_.done(now);
        if (stalled == stalled_)
            return;
        stalled_ = stalled;
        holdClock();
        if (stalled)
            stalls_.write(std::string("play: stalled, ") + kWaiting);
        if (screen_)
            screen_->setTitle(stalled ? std::string(kTitle) + " \u2014 " + kWaiting : kTitle);
        lastStatus_ = -1;
    }

    void waitForNext(double now) {
        double next = pictures_.empty() ? now + 1.0 : pictures_.nextTime();
        auto wait = std::chrono::duration<double>(std::max(0.0, next - now));
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(wait), kTick));
    }

    // Left and Right: 10 s back or forward from the picture shown, to the
    // keyframe at or before the target.
    void seek(double step) {
        if (!playing_ || !reader_.opened())
            return;
        double from = pictures_.showing() ? pictures_.shownTime() : clock_.now();
        reader_.seek(from, from + step);
        codecs_.forEach([](media::Decoder& d) { d.flush(); });
        pictures_.clear();
        sound_.clear(clock_.now());
        played_ += playedSinceStart();
        clock_.reset();
        report_.seeked();
        decodedAny_ = false;
        ended_ = false;
    }

    // The stream's time the clock ran through since it last started.
    double playedSinceStart() const { return clock_.started() ? std::max(0.0, clock_.now() - startedAt_) : 0.0; }

    void showStatus(double now) {
        double wall = SteadySeconds();
        if (!statusLine_ || (lastStatus_ >= 0 && wall - lastStatus_ < 0.25))
            return;
        lastStatus_ = wall;
        double rate = reader_.byteRate();
        filepos_t size = reader_.fileSize();
        const char* note = stalled_ ? kWaiting : "";
        if (size > 0 && rate > 0)
            fprintf(stderr, "\r%8.1f / %.1f s %-20s", now, size / rate, note);
        else
            fprintf(stderr, "\r%8.1f s %-20s", now, note);
        fflush(stderr);
    }

    void report(const PlayEnd& end) {
        PlayReport::Counts counts;
        counts.shown = pictures_.shownCount();
        counts.dropped = pictures_.droppedCount();
        counts.sound = sound_.played(clock_.now());
        counts.played = played_ + playedSinceStart();
        counts.videoPackets = reader_.packets(true);
        counts.audioPackets = reader_.packets(false);
        counts.bytes = reader_.bytes();
        report_.write(counts, end);
    }

    // The reason on standard error at once, and with a display in the
    // window, which stays until it is closed.
    void sayWhy(const std::string& address, const PlayEnd& end) {
        std::string reason = DescribeEnd(end);
        fprintf(stderr, "player.exe: cannot play %s: %s\n", address.c_str(), reason.c_str());
        fflush(stderr);
        if (!settings_.display || !settings_.keepWindow || stopping())
            return;
        openScreen(kMessageWidth, kMessageHeight);
        if (!screen_)
            return;
        screen_->showText("Cannot play " + address + "\n" + reason);
        waitForClose();
    }

    void waitForClose() {
        while (!stopping() && handleEvents())
            std::this_thread::sleep_for(kTick);
    }

    PlayerLog& log_;
    const PlaySettings& settings_;
    PacketQueue queue_;
    PacketReader reader_;
    StreamCodecs codecs_;
    PlayClock clock_;
    std::unique_ptr<media::Screen> screen_;
    bool screenTried_ = false;
    PictureOutput pictures_;
    SoundOutput sound_;
    PlayReport report_;
    RepeatedLines corrupt_;
    RepeatedLines stalls_;
    bool playing_ = true;
    bool userPaused_ = false;
    bool stalled_ = false;
    bool decodedAny_ = false;
    double firstTime_ = 0;  // of the first frame decoded since the start or the last seek
    double startedAt_ = 0;  // where the clock last started
    double played_ = 0;     // the stream's time played before the last seek
    bool ended_ = false;
    PlayEnd end_;
    bool statusLine_ = false;
    double lastStatus_ = -1;
};

}  // namespace

PlayEnd PlayTarget(const std::string& target, PlayerLog& log, const PlaySettings& settings) {
    Player player(log, settings);
    return player.run(target);
}
