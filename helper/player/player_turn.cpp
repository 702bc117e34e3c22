// Tap numbers and the player lock.
#include "player/player_turn.h"

#include <atomic>
#include <map>

#include "diag/diag_log.h"

namespace {

std::atomic<LONG> latestTap{0};

// How long a load waits for another browser of the device to finish its
// hand-off: one stop and one start take well under a second, so a holder
// past this bound hangs, and the load goes on rather than hang with it.
constexpr DWORD DeviceTurnWaitMs = 30000;

// The device-wide half of the player lock, shared with every browser of the
// device, made on first use and kept, like the module's lock; null when the
// platform cannot make it (the module's lock then stands alone).
HANDLE DeviceTurn() {
    static const HANDLE turn = CreateMutexW(nullptr, FALSE, L"Ombrix player turn");
    return turn;
}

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
    // Taken second, always: a thread holding it holds the module's lock too.
    const HANDLE turn = DeviceTurn();
    if (!turn) {
        LogSystemError("player lock of the device not made");
        return;
    }
    const DWORD waited = WaitForSingleObject(turn, DeviceTurnWaitMs);
    deviceHeld_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (!deviceHeld_) LogError("ERROR - player lock of the device not free after %u ms", DeviceTurnWaitMs);
}

PlayerTurn::~PlayerTurn() {
    if (deviceHeld_) ReleaseMutex(DeviceTurn());
    LeaveCriticalSection(&PlayerLock());
}

bool PlayerTurn::Overtaken() const {
    auto found = ThreadTaps().find(GetCurrentThreadId());
    return found != ThreadTaps().end() && found->second != latestTap.load();
}
