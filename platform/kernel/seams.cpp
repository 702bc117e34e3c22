// Test seams: chosen calls fail, finite waits shrink, HTTP answers come
// from memory. Tests drive them through ce_testing/seams.h; child processes
// pick the first two up from the environment (OMBRIX_SEAM_FAIL,
// OMBRIX_WAIT_SCALE) at first use.
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>
#include <ce_testing/seams.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_seams.h"

namespace {

struct FailRule {
    DWORD error;
    int skip;   // calls still to let through
    int count;  // calls still to fail; -1 for all
};

struct SeamState {
    std::mutex lock;
    bool loaded = false;
    double waitScale = 1.0;
    // The tick count runs 1/scale times as fast as the host's clock, so that
    // a program measuring its shrunk waits sees the lengths it asked for; it
    // goes on from where it stood whenever the scale changes.
    uint64_t clockSetAt = 0;     // host milliseconds at the last change
    double ticksAtSet = 0;       // the tick count then
    std::map<std::string, std::vector<FailRule>, std::less<>> rules;
    std::map<std::string, int, std::less<>> calls;
    CeSeamHttpAnswerer answerer = nullptr;
    void* answererContext = nullptr;
    // The place of each call's latest call among all calls since the reset.
    int serial = 0;
    std::map<std::string, int, std::less<>> lastCalls;
};

SeamState& State() { return ce::ProcessWide<SeamState>(); }

uint64_t HostMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// How many ticks pass per host millisecond; a scale of 0 (waits end at once) runs a million.
double TickRate(double scale) { return scale > 0 ? 1 / scale : 1e6; }

double TicksAt(const SeamState& s, uint64_t host) {
    return s.ticksAtSet + static_cast<double>(host - s.clockSetAt) * TickRate(s.waitScale);
}

// Changes the scale with the tick count going on from where it stands; the caller holds the lock.
void ChangeScale(SeamState& s, double scale) {
    const uint64_t host = HostMilliseconds();
    s.ticksAtSet = TicksAt(s, host);
    s.clockSetAt = host;
    s.waitScale = scale;
}

// Reads "CALL:ERROR:SKIP:COUNT[;...]" (ERROR decimal or 0x hex).
void ParseFailList(SeamState& s, std::string_view list) {
    while (!list.empty()) {
        size_t end = list.find(';');
        std::string item(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            size_t colon = item.find(':', start);
            fields.push_back(item.substr(start, colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        if (fields.empty() || fields[0].empty()) continue;
        FailRule rule{0, 0, -1};
        if (fields.size() > 1) rule.error = static_cast<DWORD>(std::strtoul(fields[1].c_str(), nullptr, 0));
        if (fields.size() > 2) rule.skip = std::atoi(fields[2].c_str());
        if (fields.size() > 3) rule.count = std::atoi(fields[3].c_str());
        s.rules[fields[0]].push_back(rule);
    }
}

// Loads the environment form once; the caller holds the lock.
void LoadFromEnvironment(SeamState& s) {
    if (s.loaded) return;
    s.loaded = true;
    s.clockSetAt = HostMilliseconds();
    s.ticksAtSet = static_cast<double>(s.clockSetAt);
    if (const char* list = std::getenv("OMBRIX_SEAM_FAIL")) ParseFailList(s, list);
    if (const char* scale = std::getenv("OMBRIX_WAIT_SCALE")) {
        char* end = nullptr;
        double value = std::strtod(scale, &end);
        if (end != scale && value >= 0) ChangeScale(s, value);
    }
}

}  // namespace

extern "C" {

BOOL CeSeamShouldFail(const char* call, DWORD* error) {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    LoadFromEnvironment(s);
    ++s.calls[call];
    s.lastCalls[call] = ++s.serial;
    auto it = s.rules.find(std::string_view(call));
    if (it == s.rules.end()) return FALSE;
    for (FailRule& rule : it->second) {
        if (rule.count == 0) continue;
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        if (rule.count > 0) --rule.count;
        if (error) *error = rule.error;
        return TRUE;
    }
    return FALSE;
}

DWORD CeSeamScaleWait(DWORD ms) {
    if (ms == 0xFFFFFFFF) return ms;
    double scale = ce::kernel::WaitScale();
    if (scale == 1.0 || ms == 0) return ms;
    double scaled = std::round(ms * scale);
    if (scaled >= 0xFFFFFFFE) return 0xFFFFFFFE;
    DWORD result = static_cast<DWORD>(scaled);
    // A wait that was asked for still yields at least once.
    return (result == 0 && scale > 0) ? 1 : result;
}

void CeSeamFail(const char* call, DWORD error, int skip, int count) {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    LoadFromEnvironment(s);
    s.rules[call].push_back(FailRule{error, skip, count});
}

void CeSeamReset(void) {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    LoadFromEnvironment(s);  // a reset also forgets what the environment asked for
    s.rules.clear();
    s.calls.clear();
    s.serial = 0;
    s.lastCalls.clear();
    ChangeScale(s, 1.0);
    s.answerer = nullptr;
    s.answererContext = nullptr;
}

void CeSeamSetWaitScale(double scale) {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    LoadFromEnvironment(s);
    ChangeScale(s, scale < 0 ? 0 : scale);
}

int CeSeamCallCount(const char* call) {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    auto it = s.calls.find(std::string_view(call));
    return it == s.calls.end() ? 0 : it->second;
}

void CeSeamSetHttpAnswerer(CeSeamHttpAnswerer answerer, void* context) {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    s.answerer = answerer;
    s.answererContext = context;
}

CeSeamHttpAnswerer CeSeamHttpAnswererOf(void** context) {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    *context = s.answererContext;
    return s.answerer;
}

int CeSeamLastCall(const char* call) {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    auto it = s.lastCalls.find(std::string_view(call));
    return it == s.lastCalls.end() ? 0 : it->second;
}

}  // extern "C"

namespace ce::kernel {

double WaitScale() {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    LoadFromEnvironment(s);
    return s.waitScale;
}

uint64_t ScaledTicks() {
    SeamState& s = State();
    std::lock_guard guard(s.lock);
    LoadFromEnvironment(s);
    return static_cast<uint64_t>(TicksAt(s, HostMilliseconds()));
}

}  // namespace ce::kernel
