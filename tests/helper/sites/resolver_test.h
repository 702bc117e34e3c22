// A fixture for the resolver tests: a simulated device with the player,
// and what a test reads back from it.
#pragma once
#include <ce/windows.h>
#include <ce/tlhelp32.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diag/diag_log.h"
#include "holds_text.h"
#include "player/player_control.h"
#include "simulated_device.h"

namespace ombrix::test {

// The texts of the message boxes shown on `device` so far, in order.
inline std::vector<std::string> BoxTexts(const ombrix::sim::SimulatedDevice& device) {
    std::vector<std::string> texts;
    const std::string log = device.boxes();
    for (size_t at = log.find("\"text\":\""); at != std::string::npos; at = log.find("\"text\":\"", at)) {
        std::string text;
        for (at += 8; at < log.size() && log[at] != '"'; ++at) {
            if (log[at] == '\\') {
                const char escaped = log[++at];
                text += escaped == 'n' ? '\n' : escaped;
            } else {
                text += log[at];
            }
        }
        texts.push_back(text);
    }
    return texts;
}

// Whether the simulator of `device` was asked for `request` ("HOST TARGET");
// the requests it had are shown either way.
inline testing::AssertionResult SimulatorWasAsked(const ombrix::sim::SimulatedDevice& device,
                                                  const std::string& request) {
    const std::vector<std::string> made = device.simulator.requests();
    const bool asked = std::find(made.begin(), made.end(), request) != made.end();
    return (asked ? testing::AssertionSuccess() : testing::AssertionFailure())
           << "requests: " << testing::PrintToString(made);
}

// Whether a player process runs on the device now.
inline bool PlayerRunning() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    bool running = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !running; more = Process32Next(snapshot, &entry))
        running = _wcsicmp(entry.szExeFile, L"player.exe") == 0;
    CloseToolhelp32Snapshot(snapshot);
    return running;
}

class ResolverTest : public ::testing::Test {
protected:
    ombrix::sim::SimulatedDevice world{PLAYER_EXE};

    void TearDown() override {
        StopPlayer();
        CeSeamReset();
        loggingEnabled = 1;
    }

    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> boxes() const { return BoxTexts(world); }
    testing::AssertionResult logged(const std::string& line) const { return HoldsText(world.diag(), line + "\r\n"); }
    testing::AssertionResult requested(const std::string& request) const {
        return SimulatorWasAsked(world, request);
    }
    // The playlist that plays `address`.
    static std::string PlaylistOf(const std::string& address) {
        return "#EXTM3U:-1,INSERT COMMENT HERE\n\n" + address + "\n\n";
    }
    // Asserts that `address` was written to the playlist and the player opened it.
    void expectPlayed(const std::string& address) const {
        EXPECT_EQ(PlaylistOf(address), world.playlist());
        const std::string opened = "open " + address;
        EXPECT_NE(std::string::npos, world.waitForPlayerLog(opened).find(opened)) << address;
    }
};

}  // namespace ombrix::test
