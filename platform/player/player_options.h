// The player's command line: a playlist path, optionally after options.
#pragma once
#include <string>

struct PlayerOptions {
    bool help = false;
    int exitAfterSeconds = 0;  // 0: stay up until the window is closed
    std::string playlist;      // as given, surrounding quotes removed
    std::string error;         // set when the command line makes no sense
};

// Reads the command line. The device hands the whole of it over as one
// argument; run from a shell it may come in several, which are joined.
PlayerOptions ParsePlayerOptions(int argc, char** argv);

// The text that --help prints.
const char* PlayerUsage();
