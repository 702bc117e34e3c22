// A test device wired to the site simulator: the player installed in its
// usual folder, the host table pointing every simulated host at the
// simulator, and message boxes recorded in a file. Free of GoogleTest, so
// the demo can build its device the same way.
#pragma once
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "site_simulator.h"
#include "temp_device.h"

namespace ombrix::sim {

class SimulatedDevice {
public:
    static constexpr const char* kPlayerFolder = "\\Program Files\\TCPMP";
    static constexpr const char* kPlaylist = "\\Program Files\\TCPMP\\video.m3u";
    static constexpr const char* kDiag = "\\Program Files\\TCPMP\\diag.txt";
    static constexpr const char* kPlayerLog = "\\Program Files\\TCPMP\\player.log";

    // `playerProgram` is the host path of the built player.exe.
    explicit SimulatedDevice(const std::string& playerProgram) {
        device.install(playerProgram, std::string(kPlayerFolder) + "\\player.exe");
        simulator.start();
        simulator.writeHostsFile(device.root());
        setenv("OMBRIX_UI_LOG", uiLog().c_str(), 1);
    }
    ~SimulatedDevice() { unsetenv("OMBRIX_UI_LOG"); }

    std::string uiLog() const { return device.root() + "/ui.log"; }
    // Every message box so far, one JSON line each.
    std::string boxes() const { return device.readFile("\\ui.log"); }
    std::string diag() const { return device.readFile(kDiag); }
    std::string playlist() const { return device.readFile(kPlaylist); }

    // Waits (a bounded while) for the player's log to hold `line`; gives the log.
    std::string waitForPlayerLog(const std::string& line) const {
        for (int i = 0; i < 200; ++i) {
            std::string log = device.readFile(kPlayerLog);
            if (log.find(line) != std::string::npos)
                return log;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return device.readFile(kPlayerLog);
    }

    ombrix::test::TempDevice device;
    SiteSimulator simulator;
};

}  // namespace ombrix::sim
