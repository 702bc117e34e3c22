// player.exe: the stand-in for the device's media player. It opens its main
// window, plays the first entry of the playlist it is given and stays up
// until the window is closed.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "play_address.h"
#include "player_log.h"
#include "player_options.h"
#include "player_window.h"
#include "probe.h"
#include "playlist_entry.h"

namespace {

// Opens the playlist's entry and plays it, off the window's thread so that
// the window answers WM_CLOSE while a stream plays.
void PlayPlaylist(const std::string& playlist, PlayerLog& log) {
    auto entry = ReadPlaylistEntry(PlaylistHostPath(playlist));
    if (!entry) {
        log.write("error: no entry in playlist " + playlist);
        return;
    }
    log.write("open " + *entry);
    PlayAddress(*entry, log);
}

}  // namespace

int main(int argc, char** argv) {
    if (IsProbeCommand(argc, argv)) return RunProbe(argc, argv);
    PlayerOptions options = ParsePlayerOptions(argc, argv);
    if (options.help) {
        fputs(PlayerUsage(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        fprintf(stderr, "player.exe: %s\n%s", options.error.c_str(), PlayerUsage());
        return 2;
    }
    PlayerLog log;
    HWND window = CreatePlayerWindow(log);
    if (!window) {
        log.write("error: cannot open the main window");
        return 1;
    }
    std::atomic<bool> played{options.playlist.empty()};
    std::thread player;
    if (!options.playlist.empty()) {
        player = std::thread([&] {
            PlayPlaylist(options.playlist, log);
            played = true;
        });
    }
    RunPlayerWindow(window, options.exitAfterSeconds);
    if (!played) _exit(0);  // a stream still playing ends with the process
    if (player.joinable()) player.join();
    return 0;
}
