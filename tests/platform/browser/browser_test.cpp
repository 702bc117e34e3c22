// iexplore as a program: what it prints for each navigation, what it saves,
// and how it raises events through a helper object and waits for its threads.
#include "site_server.h"

#include <ce/windows.h>
#include <run_program.h>
#include <temp_device.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using ombrix::test::RunProgram;

const std::string kClip("FLV\x01\x05\0\0\0\x09clip-bytes", 18);

class Browser : public testing::Test {
protected:
    void SetUp() override {
        auto& s = site_.server();
        s.Get("/page.html", [](const auto&, auto& res) { res.set_content("<html>hi</html>", "text/html"); });
        s.Get("/target.html", [](const auto&, auto& res) { res.set_content("<p>", "text/html; charset=utf-8"); });
        s.Get("/gone.html", [](const auto&, auto& res) {
            res.status = 404;
            res.set_content("<html>no</html>", "text/html");
        });
        s.Get("/media/clip.flv", [](const auto&, auto& res) { res.set_content(kClip, "video/x-flv"); });
        s.Get("/missing.flv", [](const auto&, auto& res) {
            res.status = 404;
            res.set_content("no", "text/plain");
        });
        s.Get("/old", [](const auto&, auto& res) { res.set_redirect("http://site.test/page.html"); });
        s.Get(R"(/(cancel|redirect-me|worker).*)", [](const auto&, auto& res) { res.set_content("<b>", "text/html"); });
    }

    // Registers the test helper object as the device's only browser helper.
    void InstallTestHelper() {
        device_.install(TEST_HELPER, "\\Windows\\testhelper.dll");
        const std::wstring clsid = L"{0C9E5A41-6B7D-4E2F-9A10-2B3C4D5E6F70}";
        SetString(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InprocServer32", L"\\Windows\\testhelper.dll");
        SetString(HKEY_LOCAL_MACHINE,
                  L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + clsid, L"");
    }

    static void SetString(HKEY root, const std::wstring& subKey, const std::wstring& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (!text.empty()) {
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
        }
        RegCloseKey(key);
    }

    ombrix::test::TempDevice device_;
    SiteServer site_{device_};
};

TEST(BrowserProgram, HelpDescribesTheReport) {
    auto result = RunProgram({IEXPLORE, "--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* word : {"cancelled", "navigate", "loaded", "saved", "playing", "menu:", "Browser Helper Objects", "hosts"}) {
        EXPECT_NE(result.out.find(word), std::string::npos) << word;
    }
}

TEST_F(Browser, ReportsPagesDownloadsAndFailures) {
    auto result = RunProgram({IEXPLORE, "http://site.test/page.html", "http://site.test/media/clip.flv?x=1",
                              "http://site.test/gone.html", "http://site.test/missing.flv", "http://site.test/old",
                              "http://nowhere.invalid/x.html"});
    EXPECT_EQ(result.exitCode, 1) << "the last navigation failed\n" << result.err;
    std::string expected =
        "navigate http://site.test/page.html\n"
        "loaded http://site.test/page.html (200, 15 bytes)\n"
        "navigate http://site.test/media/clip.flv?x=1\n"
        "saved \\My Documents\\clip.flv (18 bytes)\n"
        "navigate http://site.test/gone.html\n"
        "loaded http://site.test/gone.html (404, 15 bytes)\n"
        "navigate http://site.test/missing.flv\n"
        "failed http://site.test/missing.flv: HTTP status 404\n"
        "navigate http://site.test/old\n"
        "loaded http://site.test/old (200, 15 bytes)\n"
        "navigate http://nowhere.invalid/x.html\n";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
    // The test device is offline: a host its table does not name is refused unasked.
    EXPECT_EQ(result.out.substr(expected.size()),
              "failed http://nowhere.invalid/x.html: nowhere.invalid is not on this device's host table (error 12007)\n");
    EXPECT_EQ(device_.readFile("\\My Documents\\clip.flv"), kClip);
}

TEST_F(Browser, ReadsAddressesFromItsInputWithoutArguments) {
    auto result = RunProgram({IEXPLORE}, {}, "http://site.test/page.html\n\nhttp://site.test/target.html\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "navigate http://site.test/page.html\n"
              "loaded http://site.test/page.html (200, 15 bytes)\n"
              "navigate http://site.test/target.html\n"
              "loaded http://site.test/target.html (200, 3 bytes)\n");
}

TEST_F(Browser, RaisesEventsThroughItsHelpersAndRunsTheirNavigations) {
    InstallTestHelper();
    auto result = RunProgram({IEXPLORE, "http://site.test/cancel.html", "http://site.test/redirect-me",
                              "http://site.test/page.html"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "cancelled http://site.test/cancel.html\n"
              "cancelled http://site.test/redirect-me\n"
              "navigate http://site.test/target.html\n"
              "loaded http://site.test/target.html (200, 3 bytes)\n"
              "navigate http://site.test/page.html\n"
              "loaded http://site.test/page.html (200, 15 bytes)\n");
    EXPECT_EQ(device_.readFile("\\events.log"),
              "sited\n"
              "before http://site.test/cancel.html ok\n"
              "before http://site.test/redirect-me ok\n"
              "before http://site.test/target.html ok\n"
              "complete http://site.test/target.html\n"
              "document http://site.test/target.html\n"
              "before http://site.test/page.html ok\n"
              "complete http://site.test/page.html\n"
              "document http://site.test/page.html\n"
              "unloadable\n");
}

TEST_F(Browser, WaitsForTheHelpersThreadsBeforeItEnds) {
    InstallTestHelper();
    auto result = RunProgram({IEXPLORE, "http://site.test/worker.html"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(device_.exists("\\worker-done"));
}

TEST_F(Browser, TellsWhenAListedHelperCannotBeCreated) {
    SetString(HKEY_LOCAL_MACHINE,
              L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
              L"{11111111-2222-3333-4444-555555555555}",
              L"");
    auto result = RunProgram({IEXPLORE, "http://site.test/page.html"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("{11111111-2222-3333-4444-555555555555} could not be created"), std::string::npos);
    EXPECT_EQ(result.out.rfind("navigate http://site.test/page.html\n", 0), 0u);
}

}  // namespace
