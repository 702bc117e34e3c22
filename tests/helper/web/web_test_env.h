// A device for one web test: the UI log that records the boxes, the
// diagnostic log, a loopback server and the host table naming it.
#pragma once
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "holds_text.h"
#include "loopback_server.h"
#include "temp_device.h"

namespace ombrix::test {

class WebTestEnv {
public:
    WebTestEnv() {
        device.makeDir("\\My Documents");
        setenv("OMBRIX_UI_LOG", device.hostPath("\\ui.log").c_str(), 1);
    }
    // Starts the server and names it in the host table under each of `names`.
    void Serve(const std::string& names = "site.test") {
        server.Start();
        WriteHostTable(device, HostLine(server.port(), names));
    }
    // The texts of the boxes shown so far, in order.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        std::istringstream lines(device.readFile("\\ui.log"));
        for (std::string line; std::getline(lines, line);) {
            size_t at = line.find("\"text\":\"");
            if (at == std::string::npos) continue;
            std::string text;
            for (size_t i = at + 8; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] != '\\') {
                    text += line[i];
                    continue;
                }
                char escaped = line[++i];
                text += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
            }
            texts.push_back(text);
        }
        return texts;
    }
    // The diagnostic log so far.
    std::string Log() const { return device.readFile("\\My Documents\\diag.txt"); }
    testing::AssertionResult Logged(const std::string& text) const { return HoldsText(Log(), text); }

    TempDevice device;
    LoopbackServer server;
};

inline std::string TimeoutBox(const std::string& server) {
    return "Server timed out:\n" + server + "\n____________________\n\nThe server is unavailable, try again later.";
}

inline std::string NotValidBox(const std::string& server, const std::string& path) {
    return "This video link is not valid.\n____________________\n\n" + server + "\n" + path;
}

}  // namespace ombrix::test
