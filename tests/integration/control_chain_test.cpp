// The control programs seen from the browser: each changes only the
// registry, and a browser started afterwards shows the effect.
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <sstream>

#include "installed_device.h"
#include "text_match.h"

namespace {

using ombrix::test::InstalledDevice;

const std::string kVideo = "http://www.youtube.com/watch?v=dQw4w9WgXcQ";
// A watch page without player arguments: the resolver fails and logs an error.
const std::string kBrokenVideo = "http://www.youtube.com/watch?v=noargs";

class ControlChain : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(device.installResult.exitCode, 0) << device.installResult.out << device.installResult.err;
    }

    // Sets a settings value the way `reg add` would before a toggle flips it.
    void setSetting(const WCHAR* name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                                sizeof value));
        RegFlushKey(key);
        RegCloseKey(key);
    }

    void expectPlayed() {
        const std::string log = device.waitForPlayer();
        EXPECT_TRUE(ombrix::test::TextHas(log, "play: read [1-9][0-9]* video and [1-9][0-9]* audio packets")) << log;
    }

    InstalledDevice device;
};

TEST_F(ControlChain, AfterHelperoffTheBrowserLoadsNoHelperAndVideoLinksNavigate) {
    EXPECT_EQ(device.control("helperoff").exitCode, 0);
    const auto result = device.browse(kVideo, "9001");
    EXPECT_EQ(result.out.rfind("navigate " + kVideo + "\nloaded " + kVideo + " (200, ", 0), 0u) << result.out;
    EXPECT_EQ(device.ui().find("\"kind\":\"menu\""), std::string::npos) << device.ui();
    EXPECT_FALSE(device.device.exists(InstalledDevice::kPlaylist));
}

TEST_F(ControlChain, AfterHelperonTheBrowserLoadsItAgain) {
    EXPECT_EQ(device.control("helperoff").exitCode, 0);
    EXPECT_EQ(device.control("helperon").exitCode, 0);
    const auto result = device.browse(kVideo, "9001");
    EXPECT_EQ(result.out.rfind("menu: Play video\ncancelled " + kVideo + "\nplaying ", 0), 0u) << result.out;
    EXPECT_NE(device.ui().find("\"kind\":\"menu\""), std::string::npos) << device.ui();
    expectPlayed();
}

TEST_F(ControlChain, AfterPopuptoggleToZeroVideoLinksPlayWithoutMenu) {
    setSetting(L"OBPopup", 1);
    EXPECT_EQ(device.control("popuptoggle").exitCode, 0);
    // Were a menu still shown, this answer would let the browser navigate.
    const auto result = device.browse(kVideo, "9003");
    EXPECT_EQ(result.out.rfind("cancelled " + kVideo + "\nplaying ", 0), 0u) << result.out;
    EXPECT_EQ(device.ui().find("\"kind\":\"menu\""), std::string::npos) << device.ui();
    expectPlayed();
}

TEST_F(ControlChain, AfterDiagtoggleToZeroDiagGetsErrorLinesOnly) {
    setSetting(L"OBlogging", 1);
    device.browse(kVideo, "9001");
    EXPECT_NE(device.device.readFile(InstalledDevice::kDiag).find("loadvideo: triggered"), std::string::npos);

    EXPECT_EQ(device.control("diagtoggle").exitCode, 0);
    const size_t before = device.device.readFile(InstalledDevice::kDiag).size();
    device.browse(kVideo, "9001");
    device.browse(kBrokenVideo, "9001");
    const std::string added = device.device.readFile(InstalledDevice::kDiag).substr(before);

    std::istringstream lines(added);
    std::string line;
    int errors = 0;
    while (std::getline(lines, line)) {
        // A freshly loaded helper stops the running player before it reads the
        // switch, so that one trace line may still come (logging is on at load).
        if (line.find(" - Stopping process (") != std::string::npos) continue;
        EXPECT_NE(line.find(" - ERROR - "), std::string::npos) << "trace line while logging is off: " << line;
        ++errors;
    }
    EXPECT_GT(errors, 0) << "no error line for the broken video";
}

}  // namespace
