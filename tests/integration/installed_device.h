// A device with the built product installed by ombrix-install, its host
// table pointing at the site simulator (with the demo's start page), and
// the browser run on it as a real process. Players the browser starts end
// with the device.
#pragma once
#include <chrono>
#include <string>
#include <thread>

#include "run_program.h"
#include "site_simulator.h"
#include "temp_device.h"
#include "text_match.h"

namespace ombrix::test {

class InstalledDevice {
public:
    static constexpr const char* kPlaylist = "\\Program Files\\TCPMP\\video.m3u";
    static constexpr const char* kPlayerLog = "\\Program Files\\TCPMP\\player.log";
    static constexpr const char* kDiag = "\\Program Files\\TCPMP\\diag.txt";

    InstalledDevice() {
        installResult = RunProgram({OMBRIX_INSTALL, "--offline"});
        simulator.start();
        simulator.writeHostsFile(device.root());
    }

    // Opens `link` in a new browser, answering its menus with `answers`.
    ProgramResult browse(const std::string& link, const std::string& answers) const {
        return RunProgram({IEXPLORE, link}, {"OMBRIX_UI_LOG=" + uiLog(), "OMBRIX_MENU_ANSWERS=" + answers});
    }

    // Runs one of the installed control programs (\Windows\<name>.exe).
    ProgramResult control(const std::string& name) const {
        return RunProgram({device.hostPath("\\Windows\\" + name + ".exe")}, {"OMBRIX_UI_LOG=" + uiLog()});
    }

    std::string uiLog() const { return device.root() + "/ui.log"; }
    // Every box and menu so far, one JSON line each.
    std::string ui() const { return device.readFile("\\ui.log"); }

    // Waits a bounded while for the player's closing "play:" or "error:"
    // line and gives the whole player log.
    std::string waitForPlayer() const {
        for (int i = 0; i < 200; ++i) {
            std::string log = device.readFile(kPlayerLog);
            if (ombrix::test::TextHas(log, "(^|\n)(play: [^s]|error:)"))
                return log;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return device.readFile(kPlayerLog);
    }

    TempDevice device;
    ProgramResult installResult;
    sim::SiteSimulator simulator;
};

}  // namespace ombrix::test
