// The player's playing step: everything it does with the playlist, file or
// address it was given.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "end_reason.h"
#include "player_log.h"

struct PlaySettings {
    bool display = false;                    // a window and the sound device; else headless
    bool keepWindow = true;                  // with a window, keep showing it after the end
    const std::atomic<bool>* stop = nullptr;  // set when the player is being closed
    std::function<void()> close;             // asks the player to close (q, Esc, the close box)
};

// Plays `target` (a playlist, whose first entry is played, a stream address
// or a file path) in real time: reads it on a thread of its own, decodes
// its streams, shows the pictures and plays the sound (or, headless, keeps
// their time with no device) and logs what it played. When it cannot be
// played, says why on standard error ("player.exe: cannot play ADDRESS:
// REASON") and, with a window, in the window until it is closed.
PlayEnd PlayTarget(const std::string& target, PlayerLog& log, const PlaySettings& settings);
