// The four control programs, run as real processes against a test device:
// what each leaves in the registry and which box it shows.
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "registry_values.h"
#include "run_program.h"
#include "temp_device.h"

using namespace ombrix::test;

namespace {

// Each test prepares the registry of its own device, runs a control program as a separate process,
// then compares the exit code, the registry and the logged message boxes with what it expects. The
// fixture joins these steps: run() names the box log in the program's environment, and boxes()
// reads that log back.
const WCHAR* kSettings = L"Software\\TCPMP";
// Spelled out again rather than taken from helper_entry.h, so a changed key there makes the helper
// tests fail.
const WCHAR* kEntry =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
    L"{93AFDD66-D450-42F5-9997-1E58C5582292}";

class ControlPrograms : public ::testing::Test {
protected:
    TempDevice device;
    // Must stay below device, because members are initialized in declaration order and this one
    // calls device.root().
    std::string uiLog = device.root() + "/ui.log";

    // Runs tools/<name>.exe and returns its exit code.
    int run(const std::string& name) {
        auto r = RunProgram({BuildDir() + "/tools/" + name + ".exe"}, {"OMBRIX_UI_LOG=" + uiLog});
        return r.exitCode;
    }
    // Returns an empty string when the log cannot be opened, so a run without boxes compares equal
    // to "".
    std::string boxes() {
        std::ifstream f(uiLog);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Harmless when the key exists, since RegCreateKeyExW then opens it. A failed ASSERT leaves
    // only this helper; the test body goes on.
    void createSettings() {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        RegCloseKey(key);
    }
    void setDword(const WCHAR* name, DWORD value) {
        createSettings();
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, KEY_ALL_ACCESS, &key));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
        // Flushed before the program under test, another process, reads the value.
        RegFlushKey(key);
        RegCloseKey(key);
    }
    std::optional<DWORD> getDword(const WCHAR* name) { return RegDword(HKEY_LOCAL_MACHINE, kSettings, name); }
    bool entryExists() { return KeyExists(HKEY_LOCAL_MACHINE, kEntry); }
};

// The text goes in unescaped, so callers pass it JSON-escaped: "\\n" stands for the newline in the
// real message. 65536 is MB_OK | MB_SETFOREGROUND (0 + 0x10000).
std::string Box(const std::string& jsonText) {
    return "{\"kind\":\"box\",\"caption\":\"Ombrix\",\"text\":\"" + jsonText + "\",\"flags\":65536}\n";
}

struct ToggleCase {
    const char* program;
    const WCHAR* value;
    std::optional<DWORD> before;  // nullopt: value absent
    std::optional<DWORD> after;
    const char* box;              // nullptr: no box
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ToggleCase's namespace.
void PrintTo(const ToggleCase& c, std::ostream* out) {
    *out << c.program << " with the value "
         << (c.before ? std::to_string(*c.before) : std::string("absent"));
}

class Toggles : public ControlPrograms, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggles, FlipValueAndTellTheNewState) {
    const ToggleCase& c = GetParam();
    // With no value to set, the key is still created, so the program gets past opening it and
    // stops at the missing value.
    if (c.before) setDword(c.value, *c.before);
    else createSettings();
    EXPECT_EQ(0, run(c.program));
    EXPECT_EQ(c.after, getDword(c.value));
    EXPECT_EQ(c.box ? Box(c.box) : std::string(), boxes());
}

// Starting from 5 shows that every nonzero value becomes 0, not just 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Toggles,
    ::testing::Values(ToggleCase{"diagtoggle", L"OBlogging", 1, 0, "Diagnostic mode\\nturned OFF."},
                      ToggleCase{"diagtoggle", L"OBlogging", 0, 1, "Diagnostic mode\\nturned ON."},
                      ToggleCase{"diagtoggle", L"OBlogging", 5, 0, "Diagnostic mode\\nturned OFF."},
                      ToggleCase{"diagtoggle", L"OBlogging", std::nullopt, std::nullopt, nullptr},
                      ToggleCase{"popuptoggle", L"OBPopup", 1, 0, "Popup menu disabled."},
                      ToggleCase{"popuptoggle", L"OBPopup", 0, 1, "Popup menu enabled."},
                      ToggleCase{"popuptoggle", L"OBPopup", std::nullopt, std::nullopt, nullptr}),
    [](const ::testing::TestParamInfo<ToggleCase>& info) {
        const ToggleCase& c = info.param;
        // Gives names such as diagtoggle_from5 or popuptoggle_absent, which must be unique within
        // the suite.
        return std::string(c.program) + "_" + (c.before ? "from" + std::to_string(*c.before) : "absent");
    });

TEST_F(ControlPrograms, TogglesEndSilentlyWithoutSettingsKey) {
    EXPECT_EQ(0, run("diagtoggle"));
    EXPECT_EQ(0, run("popuptoggle"));
    EXPECT_EQ("", boxes());
    HKEY key;
    // The toggles must open the key, never create it.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, KEY_READ, &key));
}

TEST_F(ControlPrograms, HelperOnCreatesEntryAndSaysSoEveryTime) {
    EXPECT_EQ(0, run("helperon"));
    EXPECT_TRUE(entryExists());
    // The second run finds the key present, and creating it again just opens it.
    EXPECT_EQ(0, run("helperon"));
    EXPECT_TRUE(entryExists());
    EXPECT_EQ(Box("Ombrix is enabled.") + Box("Ombrix is enabled."), boxes());
}

TEST_F(ControlPrograms, HelperOffDeletesEntryAndSaysSoEvenWhenAbsent) {
    EXPECT_EQ(0, run("helperon"));
    EXPECT_EQ(0, run("helperoff"));
    EXPECT_FALSE(entryExists());
    // Here the deletion finds no key; helperoff ignores that result and shows its box anyway.
    EXPECT_EQ(0, run("helperoff"));
    EXPECT_EQ(Box("Ombrix is enabled.") + Box("Ombrix is disabled.") + Box("Ombrix is disabled."), boxes());
}

}  // namespace
