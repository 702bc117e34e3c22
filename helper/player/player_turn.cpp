// Tap numbers and the player lock.
#include "player/player_turn.h"

#include <atomic>

namespace {

std::atomic<LONG> latestTap{0};
thread_local LONG threadTap = 0;

// The module's player lock, made on first use (the initialisation of a local
// static is serialised). It is never deleted: a worker may still hold it
// when the process ends.
CRITICAL_SECTION& PlayerLock() {
    static struct Lock {
        CRITICAL_SECTION section;
        Lock() { InitializeCriticalSection(&section); }
    } lock;
    return lock.section;
}

}  // namespace

LONG NumberTap() {
    return ++latestTap;
}

void SetThreadTap(LONG tap) {
    threadTap = tap;
}

PlayerTurn::PlayerTurn() {
    EnterCriticalSection(&PlayerLock());
}

PlayerTurn::~PlayerTurn() {
    LeaveCriticalSection(&PlayerLock());
}

bool PlayerTurn::Overtaken() const {
    return threadTap != 0 && threadTap != latestTap.load();
}
