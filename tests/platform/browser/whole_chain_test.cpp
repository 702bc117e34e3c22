// The installed product driven through the browser: ombrix-install sets up
// the device, iexplore loads the helper, the menu's answer decides.
#include "site_server.h"

#include <ce/windows.h>
#include <registry_values.h>
#include <run_program.h>
#include <temp_device.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using ombrix::test::RunProgram;

const char* const kVideoLink = "http://www.youtube.com/watch?v=abc123";

// A string value, or a marker that says it is missing.
std::wstring RegText(HKEY root, const std::wstring& subKey, LPCWSTR name = nullptr) {
    return ombrix::test::RegString(root, subKey, name).value_or(L"<missing>");
}

class InstalledDevice : public testing::Test {
protected:
    void SetUp() override {
        auto install = RunProgram({OMBRIX_INSTALL});
        ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
        uiLog_ = device_.root() + "/ui.log";
        site_.server().Get("/page.html", [](const auto&, auto& res) { res.set_content("<html/>", "text/html"); });
        // The video site's host goes to the same loopback server.
        device_.writeFile("\\Windows\\hosts", device_.readFile("\\Windows\\hosts") + "127.0.0.1:" +
                                                   Port() + " www.youtube.com\n");
        site_.server().Get("/watch", [](const auto&, auto& res) {
            res.set_content("<html><script>var swfArgs = {video_id:'abc123', t:'TOKEN'};</script></html>",
                            "text/html");
        });
        site_.server().Get("/get_video", [](const auto& req, auto& res) {
            if (req.get_param_value("video_id") == "abc123" && req.get_param_value("t") == "TOKEN") {
                res.set_redirect("http://www.youtube.com/streams/abc123.flv");
            } else {
                res.status = 404;
            }
        });
        site_.server().Get("/streams/abc123.flv", [](const auto&, auto& res) {
            res.set_content(std::string("FLV\x01\x05\0\0\0\x09", 9), "video/x-flv");
        });
    }

    std::string Port() {
        std::string hosts = device_.readFile("\\Windows\\hosts");
        size_t colon = hosts.find(':');
        return hosts.substr(colon + 1, hosts.find(' ') - colon - 1);
    }

    ombrix::test::ProgramResult Browse(const std::string& address, const std::string& answers) {
        return RunProgram({IEXPLORE, address}, {"OMBRIX_UI_LOG=" + uiLog_, "OMBRIX_MENU_ANSWERS=" + answers});
    }

    std::string UiLog() {
        std::ifstream in(uiLog_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    ombrix::test::TempDevice device_;
    SiteServer site_{device_};
    std::string uiLog_;
};

TEST_F(InstalledDevice, InstallPlacesFilesAndRegistersEverythingAgainAndAgain) {
    auto again = RunProgram({OMBRIX_INSTALL, "--device", device_.root()});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    for (const char* file : {"\\Program Files\\TCPMP\\player.exe", "\\Windows\\Ombrix.dll"}) {
        EXPECT_TRUE(device_.exists(file)) << file;
    }
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", L"Location"), L"\\Program Files\\TCPMP");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, L".m3u"), L"m3ufile");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, L"m3ufile\\Shell\\Open\\Command"),
              L"\"\\Program Files\\TCPMP\\player.exe\" %1");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, L"CLSID\\{93AFDD66-D450-42F5-9997-1E58C5582292}\\InprocServer32"),
              L"\\Windows\\Ombrix.dll");
}

TEST_F(InstalledDevice, RegsvrceSaysWhatHappened) {
    auto unregister = RunProgram({REGSVRCE, "/u", "\\Windows\\Ombrix.dll"});
    EXPECT_EQ(unregister.exitCode, 0);
    EXPECT_NE(unregister.out.find("DllUnregisterServer in \\Windows\\Ombrix.dll succeeded"), std::string::npos);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, L"CLSID\\{93AFDD66-D450-42F5-9997-1E58C5582292}\\InprocServer32"),
              L"\\Windows\\Ombrix.dll");

    auto missing = RunProgram({REGSVRCE, "\\Windows\\none.dll"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("cannot load \\Windows\\none.dll: error 126, "), std::string::npos) << missing.err;
    EXPECT_EQ(RunProgram({REGSVRCE}).exitCode, 2);
    EXPECT_EQ(RunProgram({REGSVRCE, "--help"}).exitCode, 0);
}

// --offline makes the device offline through the registry, whatever its host table says.
TEST(InstallTool, OfflineTurnsTheDeviceOffline) {
    ombrix::test::TempDevice device;
    std::ofstream(device.hostPath("\\Windows\\hosts"), std::ios::trunc) << "127.0.0.1:9 site.test\n";
    ASSERT_EQ(RunProgram({OMBRIX_INSTALL}).exitCode, 0);
    EXPECT_EQ(ombrix::test::RegDword(HKEY_LOCAL_MACHINE, L"Comm\\ConnMgr", L"Offline"), std::nullopt);
    auto offline = RunProgram({OMBRIX_INSTALL, "--offline"});
    ASSERT_EQ(offline.exitCode, 0) << offline.err;
    EXPECT_NE(offline.out.find("the device is offline"), std::string::npos) << offline.out;
    EXPECT_EQ(ombrix::test::RegDword(HKEY_LOCAL_MACHINE, L"Comm\\ConnMgr", L"Offline"), 1u);
    auto refused = RunProgram({IEXPLORE, "http://far.example/"});
    EXPECT_EQ(refused.out, "navigate http://far.example/\nfailed http://far.example/: far.example is not on this "
                           "device's host table (error 12007)\n");
}

TEST(InstallTool, AnswersHelp) {
    auto help = RunProgram({OMBRIX_INSTALL, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: ombrix-install"), std::string::npos);
}

TEST_F(InstalledDevice, OrdinaryLinkJustNavigates) {
    auto result = Browse("http://site.test/page.html", "");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "navigate http://site.test/page.html\nloaded http://site.test/page.html (200, 7 bytes)\n");
    EXPECT_EQ(UiLog(), "");
}

TEST_F(InstalledDevice, DismissedMenuCancelsAndDoesNothing) {
    auto result = Browse(kVideoLink, "0");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, std::string("menu: dismissed\ncancelled ") + kVideoLink + "\n");
    std::string log = UiLog();
    EXPECT_NE(log.find("\"kind\":\"menu\""), std::string::npos);
    EXPECT_NE(log.find("\"answer\":0"), std::string::npos);
    EXPECT_FALSE(device_.exists("\\Program Files\\TCPMP\\video.m3u"));
}

TEST_F(InstalledDevice, LinkedPageNavigates) {
    auto result = Browse(kVideoLink, "9003");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind(std::string("menu: Linked page\nnavigate ") + kVideoLink + "\nloaded " + kVideoLink + " (200, ", 0), 0u);
}

TEST_F(InstalledDevice, PlayVideoCancelsWritesThePlaylistAndStartsThePlayer) {
    auto result = Browse(kVideoLink, "9001");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind(std::string("menu: Play video\ncancelled ") + kVideoLink +
                                   "\nplaying http://www.youtube.com/streams/abc123.flv in player.exe (pid ",
                               0),
              0u)
        << result.out;
    std::string playlist = device_.readFile("\\Program Files\\TCPMP\\video.m3u");
    EXPECT_NE(playlist.find("http://www.youtube.com/streams/abc123.flv"), std::string::npos) << playlist;
    EXPECT_EQ(UiLog().find("\"kind\":\"box\""), std::string::npos) << UiLog();
    // The player runs on its own; it leaves "player.log" beside itself.
    for (int i = 0; i < 100 && !device_.exists("\\Program Files\\TCPMP\\player.log"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(device_.exists("\\Program Files\\TCPMP\\player.log"));
}

TEST_F(InstalledDevice, SaveVideoNavigatesToTheStreamAndDownloadsIt) {
    auto result = Browse(kVideoLink, "9002");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, std::string("menu: Save video\ncancelled ") + kVideoLink +
                              "\nnavigate http://www.youtube.com/streams/abc123.flv\n"
                              "saved \\My Documents\\abc123.flv (9 bytes)\n");
    EXPECT_FALSE(device_.exists("\\Program Files\\TCPMP\\video.m3u"));
}

}  // namespace
