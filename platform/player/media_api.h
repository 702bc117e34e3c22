// What player.exe asks of its media module (libce_player_media.so): codecs
// chosen from a stream's description, and a window with sound for showing.
// The module carries the heavy libraries (libavcodec, SDL2), so player.exe
// loads it only once a stream is decoded or shown.
#pragma once
#include <ce/player/common.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>

namespace media {

// A decoded picture in planar 4:2:0 (I420).
struct Picture {
    int width = 0;
    int height = 0;
    const uint8_t* planes[3] = {};
    int pitches[3] = {};
};

// Decoded sound as interleaved signed 16-bit samples.
struct Sound {
    const int16_t* samples = nullptr;
    int frames = 0;  // samples per channel
    int channels = 0;
    int rate = 0;
};

struct Frame {
    bool video = false;
    tick_t time = 0;  // the reference time of the packet it came from
    Picture picture;  // video frames
    Sound sound;      // audio frames
};

// The codec of one stream.
class Decoder {
public:
    virtual ~Decoder() = default;
    // "flv1 320x240" or "mp3 44100 Hz 2 ch"; the size once a picture is out.
    virtual std::string describe() const = 0;
    // Hands one packet to the codec; false, with the codec's words, when
    // it refuses the packet (the stream goes on with the next one).
    virtual bool send(const uint8_t* data, int length, tick_t time, std::string& why) = 0;
    // The next decoded frame, valid until the next call; null when none is ready.
    virtual const Frame* receive() = 0;
    // MD5 of the frame last received, over its data packed as FFmpeg's raw
    // output packs it (planes one after the other; sound as s16 interleaved).
    // The sum may be taken later, with those of the stream's next frames;
    // a copy of the frame's data waits for it.
    virtual std::future<std::string> md5() = 0;
    // Drops what the codec holds, before packets from another place.
    virtual void flush() = 0;
};

// A rectangle of the screen that the window opens beside, not over (the
// browser's window); an empty one leaves the place to the display.
struct Beside {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// What a key or the window asks for.
enum class ScreenEvent { None, Pause, Back, Forward, FullScreen, Quit };

// The window "TCPMP" and the sound device.
class Screen {
public:
    virtual ~Screen() = default;
    // Draws the picture scaled into the window with its aspect kept.
    virtual void show(const Picture& picture) = 0;
    // The next key or window event, None when there is none.
    virtual ScreenEvent poll() = 0;
    virtual void toggleFullScreen() = 0;
    // Draws lines of text in the picture area, in place of a picture, until
    // the next picture.
    virtual void showText(const std::string& text) = 0;
    // The window's title.
    virtual void setTitle(const std::string& title) = 0;
    // Sound: false when there is no sound device (then the caller keeps time).
    virtual bool openSound(int rate, int channels) = 0;
    virtual void queueSound(const Sound& sound) = 0;
    // Seconds of queued sound the device has not taken yet.
    virtual double soundQueued() const = 0;
    // Seconds of sound the device has taken but not yet played: its own
    // buffer.
    virtual double soundLatency() const = 0;
    virtual void clearSound() = 0;
    virtual void pauseSound(bool paused) = 0;
};

class Module {
public:
    virtual ~Module() = default;
    // The codec for a stream description; null (and why) when there is none.
    virtual std::unique_ptr<Decoder> openDecoder(const packetformat& format, std::string& why) = 0;
    // Opens the window sized for a first picture, beside `beside`; null (and
    // why) without a display.
    virtual std::unique_ptr<Screen> openScreen(int width, int height, const Beside& beside, std::string& why) = 0;
    // Writes a picture as a PNG file.
    virtual bool writePng(const Picture& picture, const std::string& path, std::string& why) = 0;
};

}  // namespace media

// The module's one export.
extern "C" media::Module* OmbrixMediaModule();
#define OMBRIX_MEDIA_MODULE_ENTRY "OmbrixMediaModule"
