// One device's registry shared by several processes: the reg program, a
// writer killed in the middle of its changes, and this test process.
#include <ce/windows.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "run_program.h"
#include "temp_device.h"

namespace {

using ombrix::test::ProgramResult;
using ombrix::test::RunProgram;

// The list is taken by value so that the program's path can be put in front without changing the
// caller's. Without a --device argument, the command works on the test's own device.
ProgramResult Reg(std::vector<std::string> args) {
    args.insert(args.begin(), REG_PROGRAM);
    return RunProgram(args);
}

// The value `name` of HKLM\`path` as a DWORD, or -1 when it cannot be read.
int64_t ReadDword(const wchar_t* path, const wchar_t* name) {
    HKEY key = nullptr;
    // The key is opened and not created, so asking for a missing one leaves the registry
    // unchanged.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, &key) != ERROR_SUCCESS) return -1;
    DWORD value = 0, size = sizeof value;
    const LONG error = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // The wider signed result keeps -1 apart from real values: 0xFFFFFFFF comes back as
    // 4294967295.
    return error == ERROR_SUCCESS ? static_cast<int64_t>(value) : -1;
}

TEST(RegProgram, HelpSmoke) {
    const ProgramResult result = Reg({"--help"});
    EXPECT_EQ(0, result.exitCode);
    EXPECT_NE(std::string::npos, result.out.find("usage: reg"));
}

TEST(RegProgram, AddInOneProcessQueryInAnother) {
    ombrix::test::TempDevice device;
    struct Step {
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // expected standard output ("" = not checked)
    } steps[] = {
        {{"add", "HKLM\\Software\\TCPMP", "/v", "OBlogging", "/t", "REG_DWORD", "/d", "1", "/f"}, 0, "The operation completed successfully.\n"},
        {{"add", "HKEY_LOCAL_MACHINE\\software\\tcpmp", "/v", "Location", "/d", "\\Program Files\\TCPMP", "/f"}, 0, ""},
        {{"add", "HKLM\\Software\\TCPMP\\Sub", "/f"}, 0, ""},
        {{"query", "hklm\\Software\\TCPMP", "/v", "oblogging"}, 0, "\nHKEY_LOCAL_MACHINE\\Software\\TCPMP\n    OBlogging    REG_DWORD    0x1\n\n"},
        {{"query", "HKLM\\Software\\TCPMP"}, 0,
         "\nHKEY_LOCAL_MACHINE\\Software\\TCPMP\n"
         "    OBlogging    REG_DWORD    0x1\n"
         "    Location    REG_SZ    \\Program Files\\TCPMP\n"
         "\nHKEY_LOCAL_MACHINE\\Software\\TCPMP\\Sub\n"},
        {{"add", "HKCR\\.m3u", "/ve", "/d", "m3ufile", "/f"}, 0, ""},
        {{"query", "HKCR\\.m3u", "/ve"}, 0, "\nHKEY_CLASSES_ROOT\\.m3u\n    (Default)    REG_SZ    m3ufile\n\n"},
        {{"add", "HKCU\\Bits", "/v", "b", "/t", "REG_BINARY", "/d", "00ff10", "/f"}, 0, ""},
        {{"query", "HKCU\\Bits", "/v", "b"}, 0, "\nHKEY_CURRENT_USER\\Bits\n    b    REG_BINARY    00FF10\n\n"},
        {{"delete", "HKLM\\Software\\TCPMP", "/v", "Location", "/f"}, 0, "The operation completed successfully.\n"},
        {{"query", "HKLM\\Software\\TCPMP", "/v", "Location"}, 1, ""},
        {{"delete", "HKLM\\Software", "/f"}, 0, ""},
        {{"query", "HKLM\\Software\\TCPMP\\Sub"}, 1, ""},
    };
    // The steps run in order, each in a new process, and build on what earlier ones stored. A
    // query for "oblogging" finds the value and prints it as first written, "OBlogging". A value
    // added without /t becomes REG_SZ. Deleting HKLM\Software also removes Sub two levels below,
    // which the last query confirms by failing.
    for (const auto& step : steps) {
        const ProgramResult result = Reg(step.args);
        const std::string shown = step.args[0] + " " + step.args[1];
        EXPECT_EQ(step.exitCode, result.exitCode) << shown << "\n" << result.err;
        if (!step.out.empty()) {
            EXPECT_EQ(step.out, result.out) << shown;
        }
        // A failed step must also start its error output with "ERROR: ", as the search from
        // position 0 checks.
        if (step.exitCode) {
            EXPECT_EQ(0u, result.err.rfind("ERROR: ", 0)) << shown;
        }
    }
}

TEST(RegProgram, RefusesBadInputAndUnconfirmedChanges) {
    ombrix::test::TempDevice device;
    // This stores 0x10 as the value that the refused commands further down try to change or
    // delete.
    ASSERT_EQ(0, Reg({"add", "HKLM\\Software\\TCPMP", "/v", "OBPopup", "/t", "REG_DWORD", "/d", "0x10", "/f"}).exitCode);
    // Command lines that make no sense: one line, exit status 2.
    const std::vector<std::string> wrong[] = {
        {"query", "HKXX\\Software"},
        {"query"},
        {"frobnicate", "HKLM\\Software"},
        {"add", "HKLM\\Software\\TCPMP", "/v", "N", "/t", "REG_DWORD", "/d", "twelve", "/f"},
        {"add", "HKLM\\Software\\TCPMP", "/v", "N", "/t", "REG_DWORD", "/d", "0x100000000", "/f"},
        {"add", "HKLM\\Software\\TCPMP", "/v", "N", "/t", "REG_QWORD", "/d", "1", "/f"},
        {"add", "HKLM\\Software\\TCPMP", "/v", "N", "/t", "REG_BINARY", "/d", "abc", "/f"},
        {"add", "HKLM\\Software\\TCPMP", "/v"},
    };
    // Status 2 and the prefix "reg: " stand for a command line that cannot be understood. Among
    // these, 0x100000000 is one more than a DWORD can hold, and "abc" has an odd number of digits,
    // so it does not make whole bytes.
    for (const auto& args : wrong) {
        const ProgramResult result = Reg(args);
        EXPECT_EQ(2, result.exitCode) << args[0];
        EXPECT_EQ(0u, result.err.rfind("reg: ", 0)) << args[0] << ": " << result.err;
    }
    const std::vector<std::string> refused[] = {
        {"query", "HKLM\\Software\\Missing"},
        // Not on a terminal, nobody can confirm: refused, nothing changed.
        {"add", "HKLM\\Software\\TCPMP", "/v", "OBPopup", "/t", "REG_DWORD", "/d", "1"},
        {"delete", "HKLM\\Software\\TCPMP", "/v", "OBPopup"},
        {"delete", "HKLM\\Software\\TCPMP"},
        {"delete", "HKLM", "/f"},
    };
    // Status 1 and "ERROR: " stand for a well-formed command that is not carried out. A whole root
    // such as HKLM is refused even with /f.
    for (const auto& args : refused) {
        const ProgramResult result = Reg(args);
        EXPECT_EQ(1, result.exitCode) << args[0];
        EXPECT_EQ(0u, result.err.rfind("ERROR: ", 0)) << args[0] << ": " << result.err;
    }
    // Still 0x10, so neither the unconfirmed add of 1 nor the two deletes took effect.
    EXPECT_EQ(0x10, ReadDword(L"Software\\TCPMP", L"OBPopup"));
    // Each malformed add named N, so its absence shows that none of them wrote before failing.
    EXPECT_EQ(-1, ReadDword(L"Software\\TCPMP", L"N"));

    // A new value needs no confirmation.
    EXPECT_EQ(0, Reg({"add", "HKLM\\Software\\TCPMP", "/v", "OBlogging", "/t", "REG_DWORD", "/d", "0"}).exitCode);
}

TEST(RegProgram, DeviceOptionChoosesTheDevice) {
    ombrix::test::TempDevice device;
    const std::string other = device.root() + "/other-device";
    ASSERT_TRUE(std::filesystem::create_directory(other));
    ASSERT_EQ(0, Reg({"--device", other, "add", "HKLM\\Software\\TCPMP", "/v", "OBPopup", "/t", "REG_DWORD", "/d", "3", "/f"}).exitCode);
    EXPECT_TRUE(std::filesystem::exists(other + "/.ce/registry.db"));
    // ReadDword looks at the test's own device, so -1 shows that the value went only to the other
    // one.
    EXPECT_EQ(-1, ReadDword(L"Software\\TCPMP", L"OBPopup"));
    // This uses the form with an equals sign, while the add above passed the folder as a separate
    // argument.
    const ProgramResult result = Reg({"--device=" + other, "query", "HKLM\\Software\\TCPMP", "/v", "OBPopup"});
    EXPECT_NE(std::string::npos, result.out.find("OBPopup    REG_DWORD    0x3"));
}

// Values written by another process are seen by the next query through a
// handle that was already open, and the other way round.
TEST(RegistryProcesses, EachSeesTheOthersValuesAtOnce) {
    ombrix::test::TempDevice device;
    HKEY key = nullptr;
    // The handle is opened before the other process writes anything and is kept for all rounds, so
    // values remembered from an earlier round would show up as a mismatch.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, nullptr, 0, 0, nullptr, &key, nullptr));
    for (DWORD round = 1; round <= 3; ++round) {
        ASSERT_EQ(0, Reg({"add", "HKLM\\Software\\TCPMP", "/v", "OBlogging", "/t", "REG_DWORD", "/d", std::to_string(round), "/f"}).exitCode);
        DWORD value = 0, size = sizeof value;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"OBlogging", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
        EXPECT_EQ(round, value);

        const DWORD mine = round * 10;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"OBPopup", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mine), sizeof mine));
        // The change is flushed before the other process starts to look for it.
        ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(key));
        const ProgramResult result = Reg({"query", "HKLM\\Software\\TCPMP", "/v", "OBPopup"});
        // The rounds write 10, 20 and 30, which reg prints as 0xa, 0x14 and 0x1e. The newline in
        // the search keeps a longer number with the same first digits from matching.
        EXPECT_NE(std::string::npos, result.out.find("REG_DWORD    0x" + (std::stringstream() << std::hex << mine).str() + "\n"));
    }
    // A key deleted by another process is gone for this one's open handle.
    ASSERT_EQ(0, Reg({"delete", "HKLM\\Software\\TCPMP", "/f"}).exitCode);
    DWORD size = 0;
    // An open handle to a deleted key reports ERROR_KEY_DELETED, not a missing value. The handle
    // itself still has to be closed.
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(key, L"OBlogging", nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
}

// Counts rows that one query over the database answers.
int64_t Count(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    // A query that cannot be prepared or run leaves -1, so a failure cannot pass for the zero rows
    // the caller expects.
    int64_t count = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        count = sqlite3_column_int64(statement, 0);
    }
    // SQLite accepts a null statement here, so this also covers a failed prepare.
    sqlite3_finalize(statement);
    return count;
}

// A writer killed at any point leaves whole keys and a database that the
// next process can read and write at once.
TEST(RegistryProcesses, KilledWriterLeavesNoHalfWrittenKey) {
    ombrix::test::TempDevice device;
    // The four writers work on the same database, so each one after the first starts from what a
    // killed one left behind. The target grows by one each time to vary where the kill falls.
    for (int kill = 0; kill < 4; ++kill) {
        // Before the first writer runs there is no key, so this is -1 and the wait below ends at
        // round 19. If the count then stands at 19, the second writer is killed once it reaches
        // 40.
        const int64_t before = ReadDword(L"Software\\Kill", L"round");
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            execl(REGISTRY_WRITER, REGISTRY_WRITER, static_cast<char*>(nullptr));
            // This is reached only when the writer could not be started. _exit ends the child
            // without running the exit handlers or flushing the buffers it copied from the test
            // process.
            _exit(127);
        }
        // Let it get well into its rounds, then kill it wherever it is.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Each poll reads the registry while the writer is changing it. The deadline ends the wait
        // if the count stops growing.
        while (ReadDword(L"Software\\Kill", L"round") < before + 20 + kill && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(writer, SIGKILL);
        int status = 0;
        // Waiting for the child ensures that the writer is gone before the registry is read again.
        waitpid(writer, &status, 0);
        // This holds only if a signal ended the writer; one that exited by itself, or never
        // started, fails here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
        // The rounds seen before the kill must still be there, so a kill may not take the count
        // back.
        ASSERT_GE(ReadDword(L"Software\\Kill", L"round"), before + 20 + kill);
    }

    HKEY kill = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kill", 0, 0, &kill));
    DWORD index = 0;
    for (;; ++index) {
        WCHAR name[64];
        // The call replaces length with the length of the name it found, so the full capacity has
        // to be set again for each key.
        DWORD length = 64;
        const LONG error = RegEnumKeyExW(kill, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(ERROR_SUCCESS, error);
        HKEY leaf = nullptr;
        // Each key under Kill must have its whole chain A\B\C. If a kill could fall between the
        // creation of B and C, this open would fail for that key.
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(kill, (std::wstring(name, length) + L"\\A\\B\\C").c_str(), 0, 0, &leaf))
            << "half-written key " << index;
        if (leaf) RegCloseKey(leaf);
    }
    // At least one key must have been listed, or the loop would have checked nothing.
    EXPECT_GE(index, 1u);
    const DWORD next = 1;
    // Writing works at once, so the killed writers have left no lock that keeps others out.
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(kill, L"after", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&next), sizeof next));
    RegCloseKey(kill);

    sqlite3* db = nullptr;
    // The file is opened directly through SQLite, past the registry functions, to look at the
    // stored rows themselves.
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((device.root() + "/.ce/registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(check));
    // For a sound database the check answers with the single row "ok". The text belongs to the
    // statement, so it is compared before sqlite3_finalize.
    EXPECT_STREQ("ok", reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    sqlite3_finalize(check);
    // Nothing left behind by a deletion cut short.
    EXPECT_EQ(0, Count(db, "SELECT count(*) FROM keys WHERE parent != 0 AND parent NOT IN (SELECT id FROM keys)"));
    // The integrity check covers the structure of the file, not this link between the tables, so
    // values whose key is gone are counted separately.
    EXPECT_EQ(0, Count(db, "SELECT count(*) FROM vals WHERE key NOT IN (SELECT id FROM keys)"));
    sqlite3_close(db);
}

}  // namespace
