// The player belongs to the latest tap. Taps are numbered in the order in
// which the browser's thread starts their loads; a load that a later tap has
// overtaken leaves the player and the playlist alone, and every step that
// touches them holds one module-wide lock and one lock of the device (the
// browsers of a device share its one player), so that stopping the earlier
// player and starting the next is one step that no other load, of this
// browser or another, interleaves.
#pragma once
#include <ce/windows.h>

// A new tap's number (browser's thread).
LONG NumberTap();
// Makes `tap` the tap of the load that runs on the calling thread; 0 (as on
// every thread at its start) for a load no tap started, which nothing
// overtakes. A worker sets 0 again before it ends.
void SetThreadTap(LONG tap);

// Holds the player lock (the module's, then the device's) while it lives.
class PlayerTurn {
public:
    PlayerTurn();
    ~PlayerTurn();
    PlayerTurn(const PlayerTurn&) = delete;
    PlayerTurn& operator=(const PlayerTurn&) = delete;

    // True when a later tap than that of this thread's load was made.
    bool Overtaken() const;

private:
    bool deviceHeld_ = false;
};
