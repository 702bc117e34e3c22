// player.exe: the stand-in for the device's media player. It opens its main
// window, plays the first entry of the playlist it is given (or the media
// file or address itself) and stays up until the window is closed.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include "play_address.h"
#include "player_log.h"
#include "player_options.h"
#include "player_window.h"
#include "playlist_entry.h"
#include "probe.h"
#include "snapshot.h"

namespace {

// How long a closed player waits for its playing step before it goes anyway.
constexpr auto kStopGrace = std::chrono::seconds(2);

// The address to play: the playlist's entry, or the target itself when it
// is no playlist; empty (logged) when the playlist has none.
std::string AddressToPlay(const std::string& target, PlayerLog& log) {
    if (!IsPlaylistName(target))
        return target;
    auto entry = ReadPlaylistEntry(PlaylistHostPath(target));
    if (!entry) {
        log.write("error: no entry in playlist " + target);
        return {};
    }
    return *entry;
}

}  // namespace

int main(int argc, char** argv) {
    PlayerOptions options;
    if (int done = ParsePlayerOptions(argc, argv, options); done >= 0)
        return done;
    if (!options.device.empty()) {
        struct stat info;
        errno = 0;
        if (stat(options.device.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            fprintf(stderr, "player.exe: no device folder %s: %s\n", options.device.c_str(),
                    errno ? strerror(errno) : "not a folder");
            return 1;
        }
        setenv("OMBRIX_DEVICE", options.device.c_str(), 1);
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
    std::atomic<bool> failed{false};
    PlaySettings settings;
    const char* display = getenv("DISPLAY");
    settings.display = !options.headless && display && *display;
    settings.keepWindow = !options.exitAtEnd;
    settings.stop = &stop;
    settings.close = [window] { PostMessageW(window, WM_CLOSE, 0, 0); };
    // Playing runs off the window's thread, so that the window answers
    // WM_CLOSE at once while a stream plays.
    std::future<void> playing;
    if (!options.target.empty()) {
        playing = std::async(std::launch::async, [&] {
            std::string address = AddressToPlay(options.target, log);
            if (!address.empty())
                log.write("open " + address);
            if (address.empty() || PlayAddress(address, log, settings) != 0) {
                failed = true;
                settings.close();
            } else if (options.exitAtEnd) {
                settings.close();
            }
        });
    }
    RunPlayerWindow(window, options.exitAfterSeconds);
    stop = true;
    if (playing.valid() && playing.wait_for(kStopGrace) != std::future_status::ready) {
        fflush(nullptr);
        _exit(0);  // a stream stuck in a read ends with the process
    }
    if (failed) {
        fprintf(stderr, "player.exe: cannot play %s (see %s)\n", options.target.c_str(), log.path().c_str());
        return 1;
    }
    return 0;
}
