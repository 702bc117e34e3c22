// Tap numbers and the player lock.
#include "player/player_turn.h"

#include <atomic>
#include <map>

namespace {

std::atomic<LONG> latestTap{0};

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

// The tap of the load each worker thread runs, by thread id (under the
// player lock). A module loaded into the browser keeps no thread-local
// variables of its own.
std::map<DWORD, LONG>& ThreadTaps() {
    static std::map<DWORD, LONG> taps;
    return taps;
}

}  // namespace

LONG NumberTap() {
    return ++latestTap;
}

void SetThreadTap(LONG tap) {
    EnterCriticalSection(&PlayerLock());
    if (tap == 0) ThreadTaps().erase(GetCurrentThreadId());
    else ThreadTaps()[GetCurrentThreadId()] = tap;
    LeaveCriticalSection(&PlayerLock());
}

PlayerTurn::PlayerTurn() {
    EnterCriticalSection(&PlayerLock());
}

PlayerTurn::~PlayerTurn() {
    LeaveCriticalSection(&PlayerLock());
}

bool PlayerTurn::Overtaken() const {
    auto found = ThreadTaps().find(GetCurrentThreadId());
    return found != ThreadTaps().end() && found->second != latestTap.load();
}
