// The player's command line.
#pragma once
#include <ce/player/common.h>

#include <string>
#include <vector>

struct PlayerOptions {
    enum class Mode { Play, Probe, Snapshot };
    Mode mode = Mode::Play;
    bool help = false;
    bool headless = false;     // no window and no sound device, even with a display
    bool exitAtEnd = false;    // close at the end of the stream
    int exitAfterSeconds = 0;  // 0: stay up until the window is closed
    bool decode = false;       // --probe: decoded frames instead of packets
    std::vector<filepos_t> seeks;
    double snapshotSeconds = 0;
    std::string snapshotPath;
    std::string target;  // playlist, media file or address, surrounding quotes removed
    std::string error;   // set when the command line makes no sense
};

// Reads the command line. The device hands the whole of it over as one
// argument; run from a shell it may come in several, which are joined.
PlayerOptions ParsePlayerOptions(int argc, char** argv);

// The text that --help prints.
const char* PlayerUsage();
