#include "play_address.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <thread>
#include <vector>

#include "browser_window_rect.h"
#include "format_session.h"
#include "kept_picture.h"
#include "media_loader.h"
#include "play_clock.h"
#include "stream_codecs.h"

namespace {

// How far decoding runs ahead of the clock, and how many pictures wait at most.
constexpr double kReadAhead = 0.5;
// How much sound waits for the first picture to open the window (and its sound device).
constexpr double kMaxEarlySound = 2.0;
constexpr size_t kMaxPictures = 64;
// Seeking with the arrow keys.
constexpr double kSeekStep = 10.0;
// The longest wait between two looks at the keys and the stop request.
constexpr auto kTick = std::chrono::milliseconds(10);

double Seconds(tick_t ticks) { return static_cast<double>(ticks) / TICKSPERSEC; }

// A decoded picture waiting for its time; its pixels are kept only when there is a window.
struct PendingPicture {
    double time = 0;
    KeptPicture kept;
};

// Sound decoded before the window opened, kept until it has a device to go to.
struct EarlySound {
    double time = 0;
    std::vector<int16_t> samples;
    media::Sound sound;
};

// What one stream's decoded frames came to, for the log.
struct StreamTally {
    long frames = 0;
    double first = 0;
    double last = 0;
};

class Player {
public:
    Player(PlayerLog& log, const PlaySettings& settings) : log_(log), settings_(settings) {}

    int run(const std::string& address) {
        std::string why;
        int result = OpenFormat(address, LogStream, &log_, &format_, why);
        if (result != ERR_NONE) {
            log_.write("play: " + why + " (error " + std::to_string(result) + ")");
            return 1;
        }
        statusLine_ = isatty(STDERR_FILENO) != 0;
        std::string how = play();
        if (statusLine_)
            fputs("\n", stderr);
        report(how);
        // The window stays with the last picture until it is closed.
        if (how == "end of stream" && screen_ && settings_.keepWindow) {
            while (!stopping() && handleEvents())
                std::this_thread::sleep_for(kTick);
        }
        Format_Close(format_);
        return how == "error" ? 1 : 0;
    }

private:
    static void LogStream(void* context, format_base*, format_stream* stream) {
        static_cast<PlayerLog*>(context)->write("play: " + DescribeStream(stream));
    }

    bool stopping() const { return settings_.stop && settings_.stop->load(); }

    // The loop of reading, decoding and showing; answers how the play ended.
    std::string play() {
        while (!stopping()) {
            if (!handleEvents())
                return "closed";
            if (clock_.paused()) {
                std::this_thread::sleep_for(kTick);
                continue;
            }
            while (!ended_ && wantsMore())
                readPacket();
            // The clock starts once the first frames (and the window) are ready.
            if (!clock_.started() && decodedAny_)
                clock_.start(firstTime_);
            followSound();
            double now = clock_.now();
            present(now);
            countSound(now);
            showStatus(now);
            if (ended_ && pictures_.empty() && soundDone(now))
                break;
            waitForNext(now);
        }
        if (stopping())
            return "closed";
        return readResult_ == ERR_END_OF_FILE ? "end of stream" : "error";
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
                    clock_.pause(!clock_.paused());
                    screen_->pauseSound(clock_.paused());
                    log_.write(clock_.paused() ? "play: stopped for a pause" : "play: started again");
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

    // True while decoding should run further ahead of the clock.
    bool wantsMore() const {
        if (!decodedAny_)
            return true;
        double now = clock_.started() ? clock_.now() : firstTime_;
        if (pictures_.size() >= kMaxPictures)
            return false;
        bool pictureShort = pictures_.empty() || pictures_.back().time - now < kReadAhead;
        bool soundShort = hasSound_ && soundEnd_ - now < kReadAhead;
        return pictureShort || soundShort;
    }

    // Reads one packet and hands it to its stream's codec; a packet the codec refuses is skipped.
    void readPacket() {
        format_packet packet;
        int result = Format_Read(format_, &packet);
        if (result != ERR_NONE) {
            Ref_Release(&packet.Data);
            readResult_ = result;
            ended_ = true;
            codecs_.forEach([&](media::Decoder& d) {
                std::string ignored;
                d.send(nullptr, 0, 0, ignored);
                takeFrames(d);
            });
            releaseEarlySound();
            return;
        }
        bool video = packet.Stream->Format.Type == PACKET_VIDEO;
        ++packets_[video ? 0 : 1];
        bytes_ += packet.Data.Length;
        if (packet.RefTime > 0) {
            lastTime_ = packet.RefTime;
            lastPos_ = Reader_FilePos(&format_->Reader);
        }
        std::string why;
        media::Decoder* decoder = codecs_.decoderFor(packet.Stream, why);
        if (!why.empty())
            log_.write("play: stream " + std::to_string(packet.Stream->No) + " stays silent: " + why);
        if (decoder) {
            if (!decoder->send(packet.Data.Data, packet.Data.Length, packet.RefTime, why))
                log_.write(std::string("play: skipped a corrupt ") + (video ? "video" : "audio") + " packet at " +
                           std::to_string(TicksToMs(packet.RefTime)) + " ms: " + why);
            takeFrames(*decoder);
        }
        Ref_Release(&packet.Data);
    }

    void takeFrames(media::Decoder& decoder) {
        while (const media::Frame* frame = decoder.receive()) {
            double time = Seconds(frame->time);
            if (frame->video) {
                openScreen(frame->picture);
                releaseEarlySound();
            }
            if (!decodedAny_ || time < firstTime_)
                firstTime_ = time;
            decodedAny_ = true;
            if (frame->video)
                takePicture(*frame, time, decoder);
            else
                takeSound(*frame, time, decoder);
        }
    }

    void takePicture(const media::Frame& frame, double time, media::Decoder& decoder) {
        tally(video_, time);
        videoName_ = decoder.describe();
        PendingPicture pending;
        pending.time = time;
        if (screen_)
            pending.kept.keep(frame.picture);
        pictures_.push_back(std::move(pending));
    }

    // With a display, the window opens for the first picture, sized for it.
    void openScreen(const media::Picture& picture) {
        if (!settings_.display || screenTried_)
            return;
        screenTried_ = true;
        std::string why;
        if (media::Module* module = LoadMediaModule(why))
            screen_ = module->openScreen(picture.width, picture.height, BrowserWindowRect(), why);
        if (!screen_)
            log_.write("play: showing no window: " + why);
    }

    void takeSound(const media::Frame& frame, double time, media::Decoder& decoder) {
        audioName_ = decoder.describe();
        const media::Sound& sound = frame.sound;
        // In a file whose sound comes first, the device opens with the window,
        // at the first picture; the sound before it waits rather than go to none.
        if (settings_.display && !screenTried_ && !hasSound_) {
            EarlySound early;
            early.time = time;
            early.samples.assign(sound.samples, sound.samples + static_cast<size_t>(sound.frames) * sound.channels);
            early.sound = sound;
            earlySound_.push_back(std::move(early));
            double waited = time + static_cast<double>(sound.frames) / sound.rate - earlySound_.front().time;
            if (waited > kMaxEarlySound)
                releaseEarlySound();
            return;
        }
        playSound(sound, time);
    }

    // The sound that waited goes to the device the window opened, or to none.
    void releaseEarlySound() {
        std::deque<EarlySound> early;
        early.swap(earlySound_);
        for (EarlySound& e : early) {
            e.sound.samples = e.samples.data();
            playSound(e.sound, e.time);
        }
    }

    void playSound(const media::Sound& sound, double time) {
        tally(audio_, time);
        double length = static_cast<double>(sound.frames) / sound.rate;
        if (!hasSound_) {
            hasSound_ = true;
            deviceSound_ = screen_ && screen_->openSound(sound.rate, sound.channels);
            if (settings_.display && !deviceSound_)
                log_.write("play: sound goes to no device");
        }
        if (deviceSound_) {
            screen_->queueSound(sound);
            soundQueued_ += length;
        } else {
            silent_.push_back({time, length});
        }
        soundEnd_ = time + length;
    }

    static void tally(StreamTally& t, double time) {
        if (t.frames++ == 0)
            t.first = time;
        t.last = time;
    }

    // While the device plays, the sound heard now sets the clock.
    void followSound() {
        if (!deviceSound_)
            return;
        double waiting = screen_->soundQueued();
        if (waiting > 0)
            clock_.follow(soundEnd_ - waiting);
    }

    // Shows the latest picture whose time has come; the ones it overtook are dropped.
    void present(double now) {
        const PendingPicture* due = nullptr;
        while (!pictures_.empty() && pictures_.front().time <= now) {
            if (due)
                ++dropped_;
            shownPicture_ = std::move(pictures_.front());
            due = &shownPicture_;
            pictures_.pop_front();
        }
        if (!due)
            return;
        ++shown_;
        if (screen_ && !due->kept.empty())
            screen_->show(due->kept.picture);
    }

    // Headless, sound counts as played once the clock has passed it.
    void countSound(double now) {
        while (!silent_.empty() && silent_.front().first + silent_.front().second <= now) {
            soundPlayed_ += silent_.front().second;
            silent_.pop_front();
        }
    }

    bool soundDone(double now) const {
        if (deviceSound_)
            return screen_->soundQueued() <= 0;
        return silent_.empty() || now >= soundEnd_;
    }

    void waitForNext(double now) {
        double next = pictures_.empty() ? now + 1.0 : pictures_.front().time;
        auto wait = std::chrono::duration<double>(std::max(0.0, next - now));
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(wait), kTick));
    }

    // Bytes per second of the stream so far, from where the last timed packet was read.
    double byteRate() const { return lastTime_ > 0 ? lastPos_ / Seconds(lastTime_) : 0; }

    // Seeks in time through the plug-in's byte seek, guessing the position from the byte rate.
    void seek(double step) {
        double rate = byteRate();
        if (rate <= 0)
            return;
        double target = std::max(0.0, clock_.now() + step);
        double position = target * rate;
        if (format_->FileSize > 0 && position >= format_->FileSize)
            return;
        log_.write("play: seek to " + std::to_string(static_cast<long>(target * 1000)) + " ms");
        Format_SeekPos(format_, static_cast<filepos_t>(position));
        codecs_.forEach([](media::Decoder& d) { d.flush(); });
        pictures_.clear();
        silent_.clear();
        earlySound_.clear();
        if (deviceSound_) {
            soundPlayed_ += soundQueued_ - screen_->soundQueued();
            soundQueued_ = 0;
            screen_->clearSound();
        }
        bool paused = clock_.paused();
        clock_ = PlayClock();
        clock_.pause(paused);
        decodedAny_ = false;
        soundEnd_ = 0;
        ended_ = false;
    }

    void showStatus(double now) {
        if (!statusLine_ || now - lastStatus_ < 0.25)
            return;
        lastStatus_ = now;
        double rate = byteRate();
        if (format_->FileSize > 0 && rate > 0)
            fprintf(stderr, "\r%8.1f / %.1f s ", now, format_->FileSize / rate);
        else
            fprintf(stderr, "\r%8.1f s ", now);
        fflush(stderr);
    }

    void report(const std::string& how) {
        if (video_.frames > 0) {
            double span = video_.last - video_.first;
            char rate[48] = "";
            if (video_.frames > 1 && span > 0)
                snprintf(rate, sizeof rate, ", %.1f frames/s", (video_.frames - 1) / span);
            log_.write("play: stream video " + videoName_ + rate);
        }
        if (audio_.frames > 0)
            log_.write("play: stream audio " + audioName_);
        if (deviceSound_)
            soundPlayed_ += soundQueued_ - screen_->soundQueued();
        else
            countSound(clock_.now());
        char line[160];
        snprintf(line, sizeof line, "play: shown %ld frames, dropped %ld, sound %.2f s", shown_, dropped_,
                 soundPlayed_);
        log_.write(line);
        log_.write("play: read " + std::to_string(packets_[0]) + " video and " + std::to_string(packets_[1]) +
                   " audio packets, " + std::to_string(bytes_) + " bytes, end " + std::to_string(readResult_) +
                   " (" + how + ")");
    }

    PlayerLog& log_;
    const PlaySettings& settings_;
    format_base* format_ = nullptr;
    StreamCodecs codecs_;
    PlayClock clock_;
    std::unique_ptr<media::Screen> screen_;
    bool screenTried_ = false;
    std::deque<PendingPicture> pictures_;
    PendingPicture shownPicture_;
    std::deque<std::pair<double, double>> silent_;  // sound played to no device: time, length
    std::deque<EarlySound> earlySound_;
    bool hasSound_ = false;
    bool deviceSound_ = false;
    double soundEnd_ = 0;     // media time at the end of the sound decoded so far
    double soundQueued_ = 0;  // seconds handed to the device since the last seek
    double soundPlayed_ = 0;
    bool decodedAny_ = false;
    double firstTime_ = 0;  // of the first frame decoded since the start or the last seek
    bool ended_ = false;
    int readResult_ = ERR_NONE;
    long packets_[2] = {0, 0};
    long long bytes_ = 0;
    tick_t lastTime_ = 0;
    filepos_t lastPos_ = 0;
    long shown_ = 0;
    long dropped_ = 0;
    StreamTally video_, audio_;
    std::string videoName_, audioName_;
    bool statusLine_ = false;
    double lastStatus_ = -1;
};

}  // namespace

int PlayAddress(const std::string& address, PlayerLog& log, const PlaySettings& settings) {
    Player player(log, settings);
    return player.run(address);
}
