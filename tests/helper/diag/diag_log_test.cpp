// The diagnostic log "diag.txt": line form, the trace switch, LogText's
// pieces, LogSystemError's two lines, and the message box.
#include <ce/windows.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "diag/diag_log.h"
#include "diag/show_message.h"
#include "run_program.h"
#include "temp_device.h"

using namespace ombrix::test;

namespace {

// Writes through the log functions and reads the file back to check its exact lines. The device
// with its player.exe decides where the log lies, loggingEnabled switches the trace lines, and
// setLogging changes the registry value that ReadLoggingSetting turns into that switch. Tests that
// loop over cases make a local device for each one and read its log instead of the fixture's, so
// lines of earlier cases cannot match.
const char kLog[] = "\\Program Files\\TCPMP\\diag.txt";

// Converts through %S, which takes a wide string in a narrow format, so that expected text can be
// compared with the log's bytes. The result must be shorter than the buffer.
std::string Narrow(const WCHAR* wide) {
    char buffer[2048];
    _snprintf(buffer, sizeof buffer, "%S", wide);
    return buffer;
}

// Each test runs on a device with a player, so the log lies beside it.
class DiagLog : public ::testing::Test {
protected:
    TempDevice device;

    void SetUp() override {
        device.writeFile("\\Program Files\\TCPMP\\player.exe", "");
        // The switch is a global that a previous test may have left off, so it is set again for
        // each test.
        loggingEnabled = 1;
    }
    void TearDown() override { CeSeamReset(); }

    // The log's lines without their date and time, CR LF included.
    std::vector<std::string> messages() const {
        std::string text = device.readFile(kLog);
        std::vector<std::string> out;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            // A last line without its ending is taken up to the end of the text: end + 2 then
            // equals the size, and the loop stops.
            if (end == std::string::npos) end = text.size() - 2;
            std::string line = text.substr(pos, end + 2 - pos);
            // Cuts at the first separator, so later ones stay in the message: a line ending in " -
            // ERROR - failed 3" gives "ERROR - failed 3".
            size_t dash = line.find(" - ");
            out.push_back(dash == std::string::npos ? line : line.substr(dash + 3));
            pos = end + 2;
        }
        return out;
    }
    // A null value leaves the key in place without OBlogging. That differs from having no key at
    // all, for which this is not called.
    void setLogging(const DWORD* value) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        if (value) {
            RegSetValueExW(key, L"OBlogging", 0, REG_DWORD, reinterpret_cast<const BYTE*>(value), sizeof *value);
        } else {
            RegDeleteValueW(key, L"OBlogging");
        }
        RegCloseKey(key);
    }
};

TEST_F(DiagLog, LineHoldsDateTimeHyphenAndMessageEndingInCrLf) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    WCHAR date[128];
    ASSERT_NE(0, GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, date, 128));

    WCHAR before[128];
    // The clock is read on both sides of the write and the line may carry either time, so a second
    // that ticks over in between does not fail the test.
    ASSERT_NE(0, GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, before, 128));
    WriteLogLine("loadvideo: triggered, url = <%S> %d %s", L"http://v/\u00e9", 42, "x");
    GetLocalTime(&now);
    WCHAR after[128];
    ASSERT_NE(0, GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, after, 128));
    std::string line = device.readFile(kLog);
    EXPECT_EQ(0u, line.find(Narrow(date) + " ")) << line;
    // U+00E9 is expected as its two UTF-8 bytes, C3 A9.
    const std::string tail = " - loadvideo: triggered, url = <http://v/\xC3\xA9> 42 x\r\n";
    // Requires at least one character between date and message, and keeps the length computed for
    // the time below from wrapping around.
    ASSERT_GT(line.size(), Narrow(date).size() + 1 + tail.size()) << "no time in: " << line;
    EXPECT_EQ(tail, line.substr(line.size() - tail.size()));
    // The time as the locale formats it, read while the line was written.
    const std::string time = line.substr(Narrow(date).size() + 1, line.size() - tail.size() - Narrow(date).size() - 1);
    EXPECT_TRUE(time == Narrow(before) || time == Narrow(after)) << line;

    // Appended, never truncated.
    WriteLogLine("second");
    EXPECT_EQ((std::vector<std::string>{"loadvideo: triggered, url = <http://v/\xC3\xA9> 42 x\r\n", "second\r\n"}),
              messages());
}

TEST_F(DiagLog, OverlongMessageIsCutAndStillEndsTheLine) {
    std::string huge(5000, 'a');
    WriteLogLine("%s", huge.c_str());
    WriteLogLine("next");
    auto lines = messages();
    ASSERT_EQ(2u, lines.size());
    // The 5000 characters are cut to something between these limits, line ending included.
    EXPECT_LT(lines[0].size(), 2072u);
    EXPECT_GT(lines[0].size(), 2000u);
    EXPECT_EQ("aa\r\n", lines[0].substr(lines[0].size() - 4));
    // Had the cut swallowed the CR LF, this message would have been joined to the long one.
    EXPECT_EQ("next\r\n", lines[1]);
}

TEST_F(DiagLog, TraceFollowsOBloggingErrorsAlwaysWritten) {
    const DWORD off = 0, on = 1, other = 7;
    // The field before holds the switch as it stood ahead of the read. With no key or no value it
    // must stay as it was; with a value, zero turns it off and any other number turns it on.
    struct Case {
        const char* name;
        bool keyExists;
        const DWORD* value;
        uint32_t before;
        bool traced;
    } cases[] = {
        {"no key keeps on", false, nullptr, 1, true},
        {"no key keeps off", false, nullptr, 0, false},
        {"no value keeps off", true, nullptr, 0, false},
        {"zero", true, &off, 1, false},
        {"one", true, &on, 0, true},
        {"any nonzero", true, &other, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each row, because the "no key" rows need a registry without the key and
        // the searches below need an empty log.
        TempDevice local;
        local.writeFile("\\Program Files\\TCPMP\\player.exe", "");
        if (c.keyExists) setLogging(c.value);
        loggingEnabled = c.before;
        ReadLoggingSetting();
        EXPECT_EQ(c.traced, loggingEnabled != 0);

        LogTrace("youtube: url = <%S>", L"v");
        LogText("text");
        // LogError writes its text as given, so the caller supplies "ERROR - ", whereas
        // LogSystemError puts it in front itself.
        LogError("ERROR - failed %d", 3);
        // ERROR_FILE_NOT_FOUND is 2, the number expected in the line. It is set right before the
        // call because other calls may overwrite the last error.
        SetLastError(ERROR_FILE_NOT_FOUND);
        LogSystemError("sys");
        std::string log = local.readFile(kLog);
        EXPECT_EQ(c.traced, log.find(" - youtube: url = <v>\r\n") != std::string::npos) << log;
        EXPECT_EQ(c.traced, log.find(" - [text] text [/text]\r\n") != std::string::npos) << log;
        EXPECT_NE(std::string::npos, log.find(" - ERROR - failed 3\r\n")) << log;
        EXPECT_NE(std::string::npos, log.find(" - ERROR - sys, errno [2]\r\n")) << log;
    }
}

TEST_F(DiagLog, SettingRemovedLaterKeepsLastRead) {
    const DWORD off = 0;
    setLogging(&off);
    ReadLoggingSetting();
    // The first read stored 0. This deletes the value but keeps the key, and the second read must
    // leave the 0 alone instead of falling back to on.
    setLogging(nullptr);
    ReadLoggingSetting();
    EXPECT_EQ(0u, loggingEnabled.load());
}

TEST_F(DiagLog, LogTextSplitsIntoPiecesOfSeventyOrSeventyOne) {
    const std::string a70(70, 'a'), a69(69, 'a');
    // A full piece takes 71 places: 70 characters and a space, or 71 characters when an escape
    // starts at the last place, since escapes are not split. 69 letters and \r give 69 + 2 = 71,
    // while 68 letters and \r give 70 and a space. A shorter last piece gets no space, and empty
    // text writes no line at all.
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"short", {"short"}},
        {a70, {a70 + " "}},
        {std::string(140, 'a'), {a70 + " ", a70 + " "}},
        {std::string(141, 'a'), {a70 + " ", a70 + " ", "a"}},
        {a69 + "\r", {a69 + "\\r"}},
        {std::string(68, 'a') + "\r", {std::string(68, 'a') + "\\r "}},
        {a69 + "\nb", {a69 + "\\n", "b"}},
        {"a\tb\r\nc", {"a\\tb\\r\\nc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDevice local;
        local.writeFile("\\Program Files\\TCPMP\\player.exe", "");
        LogText(c.text.c_str());
        std::string log = local.readFile(kLog);
        std::vector<std::string> pieces;
        for (size_t pos = 0; (pos = log.find(" - [text] ", pos)) != std::string::npos;) {
            // Skips the opening marker, which is 10 characters long.
            pos += 10;
            // The marker searched for brings its own leading space, so the padding space of a full
            // piece stays part of the piece.
            size_t end = log.find(" [/text]\r\n", pos);
            ASSERT_NE(std::string::npos, end) << log;
            pieces.push_back(log.substr(pos, end - pos));
        }
        EXPECT_EQ(c.pieces, pieces);
    }
}

TEST_F(DiagLog, LogSystemErrorWritesCodeThenSystemText) {
    // An empty systemText is filled in below from the system itself. The last code has no such
    // text and expects the fixed wording with the number in decimal: 0xDEAD is 57005.
    struct Case {
        DWORD code;
        std::string systemText;
    } cases[] = {
        {ERROR_SUCCESS, ""},
        {ERROR_ACCESS_DENIED, ""},
        {0xDEAD, "no system text for error 57005"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.systemText.empty()) {
            LPWSTR text = nullptr;
            ASSERT_NE(0u, FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                             FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, c.code, 0x409, reinterpret_cast<LPWSTR>(&text), 0, nullptr));
            c.systemText = Narrow(text);
            // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, and the caller
            // has to free it with LocalFree.
            LocalFree(text);
        }
        TempDevice local;
        local.writeFile("\\Program Files\\TCPMP\\player.exe", "");
        loggingEnabled = 0;  // errors ignore the switch
        SetLastError(c.code);
        LogSystemError("process snapshot failed");
        std::string log = local.readFile(kLog);
        std::string first = " - ERROR - process snapshot failed, errno [" + std::to_string(c.code) + "]\r\n";
        std::string second = " -     (" + c.systemText + ")\r\n";
        size_t at = log.find(first);
        ASSERT_NE(std::string::npos, at) << log;
        // Starting the search behind the first line also checks the order: the system's text must
        // follow the code.
        EXPECT_NE(std::string::npos, log.find(second, at + first.size())) << log;
    }
}

// Eight programs of the device log at once, as eight browsers do: every
// line arrives whole, none is lost or written over.
TEST_F(DiagLog, LinesOfManyProcessesAtOnceAreNeverTorn) {
    constexpr int kWriters = 8, kLines = 300;
    std::vector<std::thread> writers;
    // Starts at -1, so a program that never ran cannot pass for exit code 0. Each thread writes
    // its own element, so no lock is needed.
    std::vector<int> exitCodes(kWriters, -1);
    for (int writer = 0; writer < kWriters; ++writer) {
        // The writer number is captured by value because the loop changes it while threads run.
        // The rest is shared by reference and outlives them, as they are joined below.
        writers.emplace_back([&, writer] {
            exitCodes[writer] = RunProgram({LOG_PROBE, "w" + std::to_string(writer), std::to_string(kLines)}).exitCode;
        });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(exitCodes, std::vector<int>(kWriters, 0));

    const std::string filler(200, 'x');
    std::set<std::string> seen;
    for (const std::string& message : messages()) {
        char tag[8] = {};
        int line = -1;
        char rest[256] = {};
        // A damaged line fails in one of three ways: fewer than three fields are read, the filler
        // is not exactly 200 letters, or the ending is wrong. The 255 limit lets an overlong
        // filler be noticed.
        const bool whole = std::sscanf(message.c_str(), "probe %7s line %d %255[x]", tag, &line, rest) == 3 &&
                           rest == filler && message.ends_with(filler + "\r\n");
        EXPECT_TRUE(whole) << message;
        if (whole) seen.insert(std::string(tag) + " " + std::to_string(line));
    }
    // The set drops repeats, so 8 * 300 = 2400 distinct entries mean that no line is missing.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLines));
}

TEST_F(DiagLog, ShowMessageShowsForegroundBoxCaptionedOmbrix) {
    std::string uiLog = device.root() + "/ui.log";
    // This is the full path of the file that readFile later opens by its device path.
    setenv("OMBRIX_UI_LOG", uiLog.c_str(), 1);
    ShowMessage("Could not find %s on %S (%d)", "the video", L"vid\u00e9o", 5);
    unsetenv("OMBRIX_UI_LOG");
    std::string boxes = device.readFile("\\ui.log");
    EXPECT_EQ(1, std::count(boxes.begin(), boxes.end(), '\n')) << boxes;
    EXPECT_NE(std::string::npos, boxes.find("\"kind\":\"box\"")) << boxes;
    EXPECT_NE(std::string::npos, boxes.find("\"caption\":\"Ombrix\"")) << boxes;
    EXPECT_NE(std::string::npos, boxes.find("\"text\":\"Could not find the video on vid\xC3\xA9o (5)\"")) << boxes;
    // 65536 is 0x10000, MB_SETFOREGROUND. No other bit is set, so the box has a plain OK button.
    EXPECT_NE(std::string::npos, boxes.find("\"flags\":65536")) << boxes;
}

}  // namespace
