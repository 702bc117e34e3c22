// The player's playing step: everything it does with one opened address.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "player_log.h"

struct PlaySettings {
    bool display = false;                    // a window and the sound device; else headless
    bool keepWindow = true;                  // with a window, keep showing it after the end
    const std::atomic<bool>* stop = nullptr;  // set when the player is being closed
    std::function<void()> close;             // asks the player to close (q, Esc, the close box)
};

// Plays `address` (a stream address or a file path) in real time: decodes
// its streams, shows the pictures and plays the sound (or, headless, keeps
// their time with no device) and logs what it played; 0 when it was played
// (to its end or until closed), nonzero when it could not be.
int PlayAddress(const std::string& address, PlayerLog& log, const PlaySettings& settings);
