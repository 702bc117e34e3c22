// Polling with a bound, for what another process or thread does in its own time.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace ombrix::test {

// Polls `done` until it holds (true) or `seconds` have passed (false).
inline bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace ombrix::test
