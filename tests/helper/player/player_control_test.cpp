// Finding, starting and stopping the player against real devices, real
// player.exe processes and the device registry.
#include <ce/windows.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diag/diag_log.h"
#include "player/player_control.h"
#include "player/playlist.h"
#include "run_program.h"
#include "temp_device.h"
#include "wait_for.h"

using namespace ombrix::test;

namespace {

// The tests put files, registry values and running programs on a temporary device, call the player
// functions and check the outcome through the process list, window messages and log files.
// FindPlayerFolder keeps its first answer for the life of a process, so the search tests run a
// probe program for each case and read the lines it prints. The PlayerControl tests call the
// functions in this process and therefore all need the same player folder. Tests that start idle
// programs wait until the process list shows them before calling StopPlayer, which picks its
// target from such a list.
const char kProgramFiles[] = "\\Program Files\\TCPMP";
const char kStorageCard[] = "\\Storage Card\\Program Files\\TCPMP";
const char kWindows[] = "\\Windows";
const char kWindowsTcpmp[] = "\\Windows\\TCPMP";
const char kMyDocuments[] = "\\My Documents";

// Splits at newlines and drops them; a final newline adds no empty entry, so "a\nb\n" gives two
// lines and empty text gives none. The "\r" of a log line stays.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::wstring Wide(const std::string& text) {
    WCHAR buffer[1024];
    // In a wide format string %S takes a narrow string; in the narrow _snprintf it takes a wide
    // one.
    _snwprintf(buffer, 1024, L"%S", text.c_str());
    return buffer;
}

// Program names of the device's processes, in snapshot order.
std::vector<std::pair<DWORD, std::string>> Processes() {
    std::vector<std::pair<DWORD, std::string>> out;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS, 0);
    // A failed snapshot looks like a device without processes, so Running then returns false.
    if (snapshot == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32 entry = {};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        char name[MAX_PATH * 4];
        _snprintf(name, sizeof name, "%S", entry.szExeFile);
        out.emplace_back(entry.th32ProcessID, name);
    }
    // On Windows CE a snapshot is released with this call, not with CloseHandle.
    CloseToolhelp32Snapshot(snapshot);
    return out;
}

// Compares the whole name and its case, unlike StopPlayer, which accepts any name containing
// "player.exe". Waiting for "xplayer.exe" is therefore not satisfied by a "player.exe".
bool Running(const std::string& name) {
    for (auto& [pid, exe] : Processes())
        if (exe == name) return true;
    return false;
}

// A null value creates the key without a Location, while "" stores an empty one; the search test
// needs both. The assertion leaves only this function, so the caller goes on after a failure.
void SetLocation(const char* value) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    if (value) {
        std::wstring text = Wide(value);
        // The size is in bytes and includes the terminating null, so even "" stores one WCHAR.
        RegSetValueExW(key, L"Location", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    }
    // The reader is a separate process, so the value is written out before that process starts.
    RegFlushKey(key);
    RegCloseKey(key);
}

// Each row gets a fresh device and a fresh probe process, because an answer cached in one row
// would hide the search of the next.
TEST(FindPlayerFolder, SearchesLocationThenFixedFoldersThenMyDocuments) {
    // These two markers are recognised by address, not by text: the loop compares pointers, so
    // rows must use the variables themselves.
    const char* kNoKey = "<no key>";
    const char* kNoValue = "<no value>";
    struct Case {
        const char* location;
        std::vector<const char*> players;
        const char* answer;
        // Counts the folders tried, including the one that matched. With Location on the storage
        // card and the player in "\Program Files\TCPMP", the card is tried first and the second
        // open succeeds, giving 2. When nothing matches, four are tried and "\My Documents" is
        // returned without a fifth open.
        int filesOpened;
    } cases[] = {
        {kNoKey, {}, kMyDocuments, 4},
        {kNoKey, {kProgramFiles, kStorageCard}, kProgramFiles, 1},
        {kNoKey, {kStorageCard, kWindows}, kStorageCard, 2},
        {kNoKey, {kWindows, kWindowsTcpmp}, kWindows, 3},
        {kNoKey, {kWindowsTcpmp}, kWindowsTcpmp, 4},
        {kNoValue, {kProgramFiles}, kProgramFiles, 1},
        {"", {kStorageCard}, kStorageCard, 2},
        {kProgramFiles, {kStorageCard, kWindows}, kStorageCard, 2},
        {kStorageCard, {kStorageCard, kProgramFiles}, kStorageCard, 1},
        {kStorageCard, {kProgramFiles, kWindows}, kProgramFiles, 2},
        {"\\Apps\\Player", {"\\Apps\\Player", kProgramFiles}, "\\Apps\\Player", 1},
        {"\\Apps\\Player", {kProgramFiles}, kProgramFiles, 2},
        // Any other folder skips the storage card.
        {"\\Apps\\Player", {kStorageCard}, kMyDocuments, 4},
        {"\\Apps\\Player", {kStorageCard, kWindowsTcpmp}, kWindowsTcpmp, 4},
        // Only the exact spelling counts as the usual folder.
        {"\\program files\\tcpmp", {kStorageCard}, kMyDocuments, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.location) + " -> " + c.answer);
        TempDevice device;
        // Without a key nothing is written at all; the second marker becomes null, which makes
        // SetLocation leave out the value.
        if (c.location != kNoKey) SetLocation(c.location == kNoValue ? nullptr : c.location);
        for (const char* folder : c.players) device.writeFile(std::string(folder) + "\\player.exe", "");
        auto result = RunProgram({FOLDER_PROBE});
        ASSERT_EQ(0, result.exitCode) << result.err;
        auto lines = Lines(result.out);
        ASSERT_EQ(3u, lines.size()) << result.out;
        EXPECT_EQ(c.answer, lines[0]);
        EXPECT_EQ(std::to_string(c.filesOpened), lines[1]);
        // The registry is opened once whether the key is missing, empty or useful.
        EXPECT_EQ("1", lines[2]);
    }
}

TEST(FindPlayerFolder, KeepsTheFirstAnswer) {
    TempDevice device;
    device.writeFile("\\Windows\\player.exe", "");
    // The probe notes its call counts after the first answer, deletes player.exe and asks again.
    // The old folder must come back with the counts unchanged, although a new search would no
    // longer find a player there.
    auto lines = Lines(RunProgram({FOLDER_PROBE, "again"}).out);
    EXPECT_EQ((std::vector<std::string>{kWindows, kWindows, "untouched"}), lines);
}

TEST(FindPlayerFolder, ConcurrentFirstCallsShareOneSearch) {
    TempDevice device;
    device.writeFile("\\Windows\\TCPMP\\player.exe", "");
    // Every round is a new process with an empty cache, so the eight threads race for the first
    // search five times over.
    for (int round = 0; round < 5; ++round) {
        auto lines = Lines(RunProgram({FOLDER_PROBE, "threads"}).out);
        // The probe prints the folder only if all threads got the same pointer; the "1" shows that
        // a single search read the registry.
        EXPECT_EQ((std::vector<std::string>{kWindowsTcpmp, "1"}), lines);
    }
}

// A device whose player is the real player.exe in "\Program Files\TCPMP";
// every test of this binary sees the same folder, so the process-wide
// folder cache is right for all of them.
class PlayerControl : public ::testing::Test {
protected:
    TempDevice device;
    std::string uiLog = device.root() + "/ui.log";

    void SetUp() override {
        // The player has to be in place before the first FindPlayerFolder call, or the cache would
        // hold another folder for the rest of the process.
        device.install(PLAYER_EXE, "\\Program Files\\TCPMP\\player.exe");
        device.makeDir(kMyDocuments);
        setenv("OMBRIX_UI_LOG", uiLog.c_str(), 1);
        // Set for every test, since one of them switches logging off and the flag outlives the
        // fixture.
        loggingEnabled = 1;
        ASSERT_STREQ(L"\\Program Files\\TCPMP", FindPlayerFolder());
    }
    void TearDown() override {
        // Comes first because a test may have made OpenProcess fail, which would keep the loop
        // below from ending anything.
        CeSeamReset();
        unsetenv("OMBRIX_UI_LOG");
        for (auto& [pid, exe] : Processes()) {
            // The test program can be in the list too and must not end itself.
            if (pid == GetCurrentProcessId()) continue;
            // A process that has ended since the snapshot may no longer open and is then skipped.
            if (HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid)) {
                TerminateProcess(process, 0);
                CloseHandle(process);
            }
        }
    }
    std::string playerLog() const { return device.readFile("\\Program Files\\TCPMP\\player.log"); }
    std::string diag() const { return device.readFile("\\Program Files\\TCPMP\\diag.txt"); }
    // Holds one line for each message box, so counting newlines counts boxes and empty text means
    // none was shown.
    std::string boxes() const { return device.readFile("\\ui.log"); }

    // Starts a copy of the idle program at a device path.
    PROCESS_INFORMATION startIdle(const std::string& devicePath) {
        // The file name becomes the process name, which is what StopPlayer matches. The caller
        // owns both handles in the result and has to close them.
        device.install(IDLE_PROGRAM, devicePath);
        std::wstring program = Wide(devicePath);
        PROCESS_INFORMATION process = {};
        // A fatal assertion cannot be used in a function that returns a value, so after a failed
        // start the zeroed structure is returned.
        EXPECT_TRUE(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                   &process));
        return process;
    }
};

TEST_F(PlayerControl, StartsPlayerOnPlaylistAndStopsItThroughItsWindow) {
    WCHAR path[MAX_PATH];
    ASSERT_EQ(Written, WritePlaylist("http://127.0.0.1/clip.flv", path));
    EXPECT_STREQ(L"\\Program Files\\TCPMP\\video.m3u", path);
    StartPlayer(path);
    // Both waits belong before StopPlayer: without the window there is nothing to send WM_CLOSE
    // to, and the log line shows that the address travelled through the playlist into the player.
    ASSERT_TRUE(WaitFor([&] { return FindWindowW(L"TCPMP_Win", L"TCPMP") != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return playerLog().find("open http://127.0.0.1/clip.flv\n") != std::string::npos; }))
        << playerLog();

    StopPlayer();
    // SendMessageW returns once the player has handled WM_CLOSE.
    EXPECT_NE(std::string::npos, playerLog().find("close\n")) << playerLog();
    // Handling WM_CLOSE comes before the end of the process, so the name may stay in the list for
    // a moment.
    EXPECT_TRUE(WaitFor([] { return !Running("player.exe"); }));
    EXPECT_EQ(nullptr, FindWindowW(L"TCPMP_Win", L"TCPMP"));
    EXPECT_EQ("", boxes());
}

TEST_F(PlayerControl, FailedStartShowsSystemErrorBox) {
    CeSeamFail("CreateProcessW", ERROR_NOT_ENOUGH_MEMORY, 0, 1);
    StartPlayer(L"\\Program Files\\TCPMP\\video.m3u");
    std::string box = boxes();
    EXPECT_EQ(1, std::count(box.begin(), box.end(), '\n')) << box;
    EXPECT_NE(std::string::npos, box.find("\"caption\":\"Ombrix.dll\"")) << box;
    // The part in parentheses is the system's text for the injected error; only its beginning is
    // compared.
    EXPECT_NE(std::string::npos, box.find("\"text\":\"ERROR: Failed to start TCPMP (Not enough")) << box;
    EXPECT_NE(std::string::npos, box.find("\"flags\":65536")) << box;
    EXPECT_FALSE(Running("player.exe"));
}

// The rows show that the match is a case-sensitive search within the name: text before or after
// "player.exe" is accepted, while capitals or a missing last letter are not.
TEST_F(PlayerControl, TerminatesFirstProcessWhoseNameContainsPlayerExe) {
    struct Case {
        const char* name;
        bool stopped;
    } cases[] = {
        {"player.exe", true},
        {"xplayer.exe", true},
        {"player.exe.old", true},
        {"PLAYER.EXE", false},
        {"player.ex", false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row runs "\Apps\1\player.exe". Separate folders keep "player.exe" and
        // "PLAYER.EXE" apart where file names ignore case.
        PROCESS_INFORMATION process = startIdle("\\Apps\\" + std::to_string(++row) + "\\" + c.name);
        ASSERT_TRUE(WaitFor([&] { return Running(c.name); }));
        StopPlayer();
        // The long limit is only used up on failure, as the wait returns once the process ends. A
        // process that should survive costs the full 300 ms.
        bool ended = WaitForSingleObject(process.hProcess, c.stopped ? 20000 : 300) == WAIT_OBJECT_0;
        EXPECT_EQ(c.stopped, ended);
        // The log grows from row to row, but the parentheses enclose the whole name, so the trace
        // for "player.exe" is not found inside those for "xplayer.exe" or "player.exe.old".
        std::string trace = std::string(" - Stopping process (") + c.name + ")\r\n";
        EXPECT_EQ(c.stopped, diag().find(trace) != std::string::npos) << diag();
        TerminateProcess(process.hProcess, 0);
        // Waiting for the end keeps this row's process out of the next row's snapshot.
        WaitForSingleObject(process.hProcess, 20000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

TEST_F(PlayerControl, TerminatesOnlyTheFirstMatchInSnapshotOrder) {
    PROCESS_INFORMATION a = startIdle("\\Apps\\A\\player.exe");
    PROCESS_INFORMATION b = startIdle("\\Apps\\B\\xplayer.exe");
    ASSERT_TRUE(WaitFor([] { return Running("player.exe") && Running("xplayer.exe"); }));
    DWORD first = 0;
    for (auto& [pid, exe] : Processes()) {
        // Applies StopPlayer's own matching rule, because the order of a snapshot need not be the
        // order in which the programs were started.
        if (exe.find("player.exe") != std::string::npos) {
            first = pid;
            break;
        }
    }
    // Fails if some other matching process is ahead of both, since StopPlayer would then end that
    // one.
    ASSERT_TRUE(first == a.dwProcessId || first == b.dwProcessId) << "first player: " << first;
    PROCESS_INFORMATION& stopped = first == a.dwProcessId ? a : b;
    PROCESS_INFORMATION& spared = first == a.dwProcessId ? b : a;

    StopPlayer();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stopped.hProcess, 20000));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(spared.hProcess, 300));
    std::string log = diag();
    // One trace line means that the walk stopped at its first match and did not even try the
    // second.
    EXPECT_EQ(1u, Lines(log).size()) << log;
    for (auto* p : {&a, &b}) {
        TerminateProcess(p->hProcess, 0);
        WaitForSingleObject(p->hProcess, 20000);
        CloseHandle(p->hProcess);
        CloseHandle(p->hThread);
    }
}

// The windows of class "TCPMP_Win" that got WM_CLOSE; they ignore it, as a
// hung player would.
std::vector<HWND> closedWindows;

LRESULT CALLBACK StubbornPlayerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        closedWindows.push_back(window);
        // Returning here keeps the message from DefWindowProcW, which would destroy the window.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(PlayerControl, ClosesTheWindowTitledTcpmpAndEndsAPlayerThatStays) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = StubbornPlayerProc;
    windowClass.lpszClassName = L"TCPMP_Win";
    RegisterClassW(&windowClass);
    auto create = [](LPCWSTR title) {
        return CreateWindowExW(0, L"TCPMP_Win", title, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    };
    // Windows of the class under other titles, made before and after the player's.
    HWND before = create(L"TCPMP Settings");
    // All three windows share the class, so only a lookup that also checks the title can pick this
    // one.
    HWND player = create(L"TCPMP");
    HWND after = create(L"TCPMP Settings");
    ASSERT_TRUE(before && player && after);
    // The window belongs to the test and the process is an idle program, so closing the one cannot
    // end the other and both steps of StopPlayer can be observed.
    PROCESS_INFORMATION process = startIdle("\\Apps\\player.exe");
    ASSERT_TRUE(WaitFor([] { return Running("player.exe"); }));
    // The list is shared by the whole program, so it is emptied just before the call under test.
    closedWindows.clear();

    StopPlayer();
    // Comparing the whole list proves that the right window got the message, and got it once.
    EXPECT_EQ(std::vector<HWND>{player}, closedWindows);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 20000));
    EXPECT_NE(std::string::npos, diag().find(" - Stopping process (player.exe)\r\n")) << diag();
    // These windows ignore WM_CLOSE and have to be destroyed directly; a leftover titled "TCPMP"
    // could be found by a later test.
    for (HWND window : {before, player, after}) DestroyWindow(window);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

// A player that cannot be opened is left alone, but the walk still ends at it.
TEST_F(PlayerControl, PlayerThatCannotBeOpenedEndsTheWalk) {
    PROCESS_INFORMATION process = startIdle("\\Apps\\player.exe");
    ASSERT_TRUE(WaitFor([] { return Running("player.exe"); }));
    CeSeamFail("OpenProcess", ERROR_ACCESS_DENIED, 0, -1);

    StopPlayer();
    // The handle came from CreateProcessW, so the injected OpenProcess failure does not affect
    // this wait or the cleanup below.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process.hProcess, 300));
    const std::string log = diag();
    // The trace is written even though the process could not be opened, and the failure adds no
    // line of its own.
    EXPECT_EQ(1u, Lines(log).size()) << log;
    EXPECT_NE(std::string::npos, log.find(" - Stopping process (player.exe)\r\n")) << log;
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

TEST_F(PlayerControl, NothingRunningMeansNothingLogged) {
    StopPlayer();
    // Logging is on here, so a missing file proves that nothing was written.
    EXPECT_FALSE(device.exists("\\Program Files\\TCPMP\\diag.txt"));
    EXPECT_EQ("", boxes());
}

TEST_F(PlayerControl, SnapshotFailureIsLoggedEvenWithLoggingOff) {
    loggingEnabled = 0;
    CeSeamFail("CreateToolhelp32Snapshot", ERROR_NOT_ENOUGH_MEMORY, 0, 1);
    StopPlayer();
    std::string log = diag();
    const std::string first = " - ERROR - process snapshot failed, errno [8]\r\n";
    size_t at = log.find(first);
    ASSERT_NE(std::string::npos, at) << log;
    // The system's text follows on the very next line.
    EXPECT_EQ(log.find(" - ", at + first.size()), log.find(" -     (Not enough", at)) << log;
    EXPECT_EQ(std::string::npos, log.find("Stopping")) << log;
    EXPECT_EQ("", boxes());
}

// Without a player the playlist goes to "\My Documents" and the shell opens it
// with whatever the device associates with ".m3u" (here player.exe under
// another name), or with nothing.
TEST(StartPlayer, WithoutPlayerTheShellOpensThePlaylist) {
    // The fixture is not used because its cached folder contains a player; the probe process
    // searches this device afresh.
    for (bool associated : {true, false}) {
        SCOPED_TRACE(associated);
        TempDevice device;
        device.makeDir(kMyDocuments);
        std::string uiLog = device.root() + "/ui.log";
        if (associated) {
            // Neither the folder nor the file name is one the search looks for, so this program
            // can only be reached through the association.
            device.install(PLAYER_EXE, "\\Apps\\viewer.exe");
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L".m3u", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                     nullptr, &key, nullptr));
            const WCHAR kClass[] = L"m3ufile";
            // The extension names a class, and the class key below holds the command. The arrays'
            // sizes are in bytes and include the terminating null.
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kClass), sizeof kClass);
            RegCloseKey(key);
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L"m3ufile\\Shell\\Open\\Command", 0, nullptr,
                                                     0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
            // The shell puts the playlist's path in place of %1; the quotes keep "\My
            // Documents\video.m3u" together as one argument despite its space.
            const WCHAR kCommand[] = L"\"\\Apps\\viewer.exe\" --exit-after 60 \"%1\"";
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kCommand), sizeof kCommand);
            RegFlushKey(key);
            RegCloseKey(key);
        }
        auto result = RunProgram({FOLDER_PROBE, "play", "http://127.0.0.1/a.flv"}, {"OMBRIX_UI_LOG=" + uiLog});
        ASSERT_EQ(0, result.exitCode) << result.err;
        EXPECT_EQ("\\My Documents\\video.m3u\n", result.out);
        EXPECT_EQ("#EXTM3U:-1,INSERT COMMENT HERE\n\nhttp://127.0.0.1/a.flv\n\n",
                  device.readFile("\\My Documents\\video.m3u"));
        // Even with nothing associated, no box is shown.
        EXPECT_EQ("", device.readFile("\\ui.log"));
        if (associated) {
            EXPECT_TRUE(WaitFor([&] {
                return device.readFile("\\Apps\\player.log").find("open http://127.0.0.1/a.flv\n") !=
                       std::string::npos;
            })) << device.readFile("\\Apps\\player.log");
            // The test closes the viewer itself, as its name does not contain "player.exe" and
            // StopPlayer would not match it.
            if (HWND window = FindWindowW(L"TCPMP_Win", L"TCPMP")) SendMessageW(window, WM_CLOSE, 0, 0);
            EXPECT_TRUE(WaitFor([] { return !Running("viewer.exe"); }));
        } else {
            EXPECT_FALSE(device.exists("\\Apps"));
        }
    }
}

}  // namespace
