// player.exe: the stand-in for the device's media player. It opens its main
// window, plays the first entry of the playlist it is given (or the media
// file or address itself) and stays up until the window is closed.
#include <device_option.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <optional>

#include "play_address.h"
#include "player_log.h"
#include "player_options.h"
#include "player_window.h"
#include "probe.h"
#include "snapshot.h"

int main(int argc, char** argv) {
    PlayerOptions options;
    if (int done = ParsePlayerOptions(argc, argv, options); done >= 0)
        return done;
    // Playing needs the device (its files, its registry, its host table);
    // a look at a host file with --probe or --snapshot needs none unless named.
    if (options.mode == PlayerOptions::Mode::Play || !options.device.empty()) {
        std::optional<std::string> device;
        if (!options.device.empty())
            device = options.device;
        if (!ombrix::cli::UseDevice("player.exe", device, false))
            return 1;
    }
    if (options.mode == PlayerOptions::Mode::Probe)
        return RunProbe(options.target, options.decode, options.seeks);
    if (options.mode == PlayerOptions::Mode::Snapshot)
        return WriteSnapshot(options.snapshotSeconds, options.snapshotPath, options.target);

    PlayerLog log;
    HWND window = CreatePlayerWindow(log);
    if (!window) {
        log.write("error: cannot open the main window");
        return 1;
    }
    std::atomic<bool> stop{false};
    PlaySettings settings;
    const char* display = getenv("DISPLAY");
    settings.display = !options.headless && display && *display;
    settings.keepWindow = !options.exitAtEnd;
    settings.stop = &stop;
    settings.close = [window] { PostMessageW(window, WM_CLOSE, 0, 0); };
    // Playing runs off the window's thread, so that the window answers
    // WM_CLOSE at once while a stream plays; its reading runs off the
    // playing, so that the playing answers the stop at once too.
    std::future<PlayEnd> playing = std::async(std::launch::async, [&] {
        PlayEnd end = PlayTarget(options.target, log, settings);
        if (PlayFailed(end) || options.exitAtEnd)
            settings.close();
        return end;
    });
    RunPlayerWindow(window, options.exitAfterSeconds);
    stop = true;
    return PlayFailed(playing.get()) ? 1 : 0;
}
