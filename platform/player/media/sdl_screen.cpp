#include "sdl_screen.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "window_manager.h"

namespace media {
namespace {

// Where a window of width x height goes beside `beside` on a screen of
// `bounds`: to its right, else its left, below, above; where none of these
// fits, at the screen's right edge.
SDL_Point PlaceBeside(const Beside& beside, int width, int height, const SDL_Rect& bounds) {
    if (beside.right <= beside.left || beside.bottom <= beside.top || bounds.w <= 0 || bounds.h <= 0)
        return {static_cast<int>(SDL_WINDOWPOS_UNDEFINED), static_cast<int>(SDL_WINDOWPOS_UNDEFINED)};
    auto clampX = [&](int x) { return std::max(bounds.x, std::min(x, bounds.x + bounds.w - width)); };
    auto clampY = [&](int y) { return std::max(bounds.y, std::min(y, bounds.y + bounds.h - height)); };
    const SDL_Point tries[] = {{beside.right, clampY(beside.top)},
                               {beside.left - width, clampY(beside.top)},
                               {clampX(beside.left), beside.bottom},
                               {clampX(beside.left), beside.top - height}};
    for (const SDL_Point& at : tries)
        if (at.x >= bounds.x && at.y >= bounds.y && at.x + width <= bounds.x + bounds.w &&
            at.y + height <= bounds.y + bounds.h)
            return at;
    return {bounds.x + std::max(0, bounds.w - width), clampY(beside.top)};
}

// The font the reasons are written in (fonts-dejavu-core).
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontSize = 18;

// Standard error goes to /dev/null while the sound library opens a device:
// a host without one makes it print pages of its own, and the player says
// the one line that matters itself.
class QuietStderr {
public:
    QuietStderr() {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QuietStderr() {
        if (saved_ < 0)
            return;
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

class SdlScreen final : public Screen {
public:
    ~SdlScreen() override {
        if (sound_)
            SDL_CloseAudioDevice(sound_);
        if (font_)
            TTF_CloseFont(font_);
        if (texture_)
            SDL_DestroyTexture(texture_);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
        focus_.giveBack();
        // SDL itself stays up until the process ends: quitting it unloads the
        // display libraries it opened, and the player opens one screen only.
    }

    bool open(int width, int height, const Beside& beside, std::string& why) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why = SDL_GetError();
            return false;
        }
        // A small clip gets a window a person can see; the picture keeps its aspect.
        int scale = std::max(1, 480 / std::max(1, std::max(width, height)));
        SDL_Rect bounds;
        if (SDL_GetDisplayUsableBounds(0, &bounds) != 0)
            bounds = SDL_Rect{0, 0, 0, 0};
        SDL_Point at = PlaceBeside(beside, width * scale, height * scale, bounds);
        focus_.note();
        // An OpenGL window where the display has OpenGL: SDL's OpenGL renderer
        // would otherwise replace the window just shown by a new one, and
        // whoever looked the first one up (to give it keys, to capture it)
        // would hold a window that is gone.
        const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
        window_ = SDL_CreateWindow("TCPMP", at.x, at.y, width * scale, height * scale, flags | SDL_WINDOW_OPENGL);
        if (!window_)
            window_ = SDL_CreateWindow("TCPMP", at.x, at.y, width * scale, height * scale, flags);
        if (window_)
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (window_ && !renderer_)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) {
            why = SDL_GetError();
            return false;
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        return true;
    }


    void show(const Picture& picture) override {
        if (!texture_ || picture.width != width_ || picture.height != height_) {
            if (texture_)
                SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, picture.width,
                                         picture.height);
            width_ = picture.width;
            height_ = picture.height;
            if (!texture_)
                return;
        }
        SDL_UpdateYUVTexture(texture_, nullptr, picture.planes[0], picture.pitches[0], picture.planes[1],
                             picture.pitches[1], picture.planes[2], picture.pitches[2]);
        text_.clear();
        redraw();
    }

    void showText(const std::string& text) override {
        text_ = text;
        redraw();
    }

    void setTitle(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }

    ScreenEvent poll() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    return ScreenEvent::Quit;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        redraw();
                    break;
                case SDL_KEYDOWN:
                    switch (event.key.keysym.sym) {
                        case SDLK_SPACE:
                            return ScreenEvent::Pause;
                        case SDLK_LEFT:
                            return ScreenEvent::Back;
                        case SDLK_RIGHT:
                            return ScreenEvent::Forward;
                        case SDLK_f:
                            return ScreenEvent::FullScreen;
                        case SDLK_q:
                        case SDLK_ESCAPE:
                            return ScreenEvent::Quit;
                        default:
                            break;
                    }
                    break;
                default:
                    break;
            }
        }
        return ScreenEvent::None;
    }

    void toggleFullScreen() override {
        if (coversDisplay_) {
            SDL_SetWindowBordered(window_, SDL_TRUE);
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
            coversDisplay_ = false;
        } else if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
            SDL_SetWindowFullscreen(window_, 0);
        } else if (ManagerDoesFullScreen(window_)) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            // With no one to ask, the window itself loses its frame and covers the display.
            SDL_Rect display;
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0)
                return;
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, display.x, display.y);
            SDL_SetWindowSize(window_, display.w, display.h);
            coversDisplay_ = true;
        }
        redraw();
    }

    bool openSound(int rate, int channels) override {
        QuietStderr quiet;
        if (!soundSystem_) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
                return false;
            soundSystem_ = true;
        }
        SDL_AudioSpec want = {};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = 1024;
        SDL_AudioSpec have = {};
        sound_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (!sound_)
            return false;
        bytesPerSecond_ = static_cast<double>(rate) * channels * 2;
        // A buffer taken from the queue goes to the device at once and is
        // heard while SDL waits for the device to want the next one.
        latency_ = have.freq > 0 ? static_cast<double>(have.samples) / have.freq : 0.0;
        SDL_PauseAudioDevice(sound_, 0);
        return true;
    }

    void queueSound(const Sound& sound) override {
        if (sound_)
            SDL_QueueAudio(sound_, sound.samples, static_cast<Uint32>(sound.frames * sound.channels * 2));
    }

    double soundQueued() const override {
        return sound_ ? SDL_GetQueuedAudioSize(sound_) / bytesPerSecond_ : 0.0;
    }

    double soundLatency() const override { return sound_ ? latency_ : 0.0; }

    void clearSound() override {
        if (sound_)
            SDL_ClearQueuedAudio(sound_);
    }

    void pauseSound(bool paused) override {
        if (sound_)
            SDL_PauseAudioDevice(sound_, paused ? 1 : 0);
    }

private:
    // Draws the text on show, else the last picture into the largest
    // rectangle of its aspect that fits the window.
    void redraw() {
        if (!text_.empty()) {
            drawText();
            return;
        }
        if (!texture_)
            return;
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        SDL_Rect target = {0, 0, w, h};
        if (static_cast<long>(w) * height_ > static_cast<long>(h) * width_) {
            target.w = static_cast<int>(static_cast<long>(h) * width_ / height_);
            target.x = (w - target.w) / 2;
        } else {
            target.h = static_cast<int>(static_cast<long>(w) * height_ / width_);
            target.y = (h - target.h) / 2;
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        SDL_RenderPresent(renderer_);
    }

    // White lines on black, each centred, the block in the middle; a line
    // wider than the window is shrunk to fit.
    void drawText() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (!font_ && TTF_WasInit() == 0 && TTF_Init() != 0)
            return;
        if (!font_)
            font_ = TTF_OpenFont(kFontPath, kFontSize);
        if (!font_) {
            SDL_RenderPresent(renderer_);
            return;
        }
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        std::vector<std::string> lines;
        for (size_t start = 0; start <= text_.size();) {
            size_t end = text_.find('\n', start);
            lines.push_back(text_.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        const int lineHeight = TTF_FontLineSkip(font_);
        int y = std::max(0, (h - lineHeight * static_cast<int>(lines.size())) / 2);
        for (const std::string& line : lines) {
            SDL_Surface* surface = line.empty() ? nullptr : TTF_RenderUTF8_Blended(font_, line.c_str(), {255, 255, 255, 255});
            if (surface) {
                SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
                SDL_Rect place = {0, y, surface->w, surface->h};
                if (place.w > w - 16 && place.w > 0) {
                    place.h = place.h * (w - 16) / place.w;
                    place.w = w - 16;
                }
                place.x = (w - place.w) / 2;
                if (texture) {
                    SDL_RenderCopy(renderer_, texture, nullptr, &place);
                    SDL_DestroyTexture(texture);
                }
                SDL_FreeSurface(surface);
            }
            y += lineHeight;
        }
        SDL_RenderPresent(renderer_);
    }

    FocusKeeper focus_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    TTF_Font* font_ = nullptr;
    std::string text_;
    double latency_ = 0;
    SDL_Texture* texture_ = nullptr;
    bool coversDisplay_ = false;  // full screen without a window manager
    SDL_Rect windowed_ = {};      // where the window was before
    int width_ = 0;
    int height_ = 0;
    bool soundSystem_ = false;
    SDL_AudioDeviceID sound_ = 0;
    double bytesPerSecond_ = 1.0;
};

}  // namespace

std::unique_ptr<Screen> OpenSdlScreen(int width, int height, const Beside& beside, std::string& why) {
    if (width <= 0 || height <= 0) {
        why = "no picture size";
        return nullptr;
    }
    auto screen = std::make_unique<SdlScreen>();
    if (!screen->open(width, height, beside, why))
        return nullptr;
    return screen;
}

}  // namespace media
