// The player's command line.
#pragma once
#include <ce/player/common.h>

#include <string>
#include <vector>

struct PlayerOptions {
    enum class Mode { Play, Probe, Snapshot };
    Mode mode = Mode::Play;
    bool headless = false;     // no window and no sound device, even with a display
    bool exitAtEnd = false;    // close at the end of the stream
    int exitAfterSeconds = 0;  // 0: stay up until the window is closed
    bool decode = false;       // --probe: decoded frames instead of packets
    std::vector<filepos_t> seeks;
    double snapshotSeconds = 0;
    std::string snapshotPath;
    std::string device;  // --device DIR, "" for OMBRIX_DEVICE
    std::string target;  // playlist, media file or address, surrounding quotes removed
};

// Reads the command line into `options`. The device hands the whole of it
// over as one argument; run from a shell it may come in several: either
// way, the words after the options are one playlist, file or address, blanks
// and all. Answers -1 to run, otherwise the exit status (--help, --version,
// a usage error, said on the standard streams).
int ParsePlayerOptions(int argc, char** argv, PlayerOptions& options);
