// A registry database that SQLite cannot read: every program names the
// file, what is wrong in SQLite's words and the command that repairs it;
// the installer moves it aside and starts a fresh one. A read-only platform
// folder is called read-only.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "run_program.h"
#include "temp_device.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::RunProgram;
using ombrix::test::TempDevice;

// The tests also look for this path inside the programs' messages, so it has to be spelled just as
// the programs print it.
std::string Database(const TempDevice& device) { return device.root() + "/.ce/registry.db"; }

// Installs, then has the whole registry in the database file itself.
void InstallSettled(const TempDevice& device) {
    auto install = RunProgram({OMBRIX_INSTALL});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Database(device).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The checkpoint copies the write-ahead log into the main file and empties the log. Otherwise
    // pages in the log could stand in for those lost when a test cuts the main file short.
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The databases moved aside (their journals beside them not counted).
std::vector<fs::path> BrokenCopies(const TempDevice& device) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(device.root() + "/.ce")) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (name.rfind("registry.db.broken-", 0) == 0 && !name.ends_with("-wal") && !name.ends_with("-shm"))
            found.push_back(entry.path());
    }
    return found;
}

TEST(BrokenRegistry, EveryProgramSaysWhatAndTheInstallerRepairs) {
    struct Case {
        const char* name;
        void (*spoil)(const TempDevice&);
        const char* words;  // SQLite's
    } cases[] = {
        {"garbage",
         [](const TempDevice& device) {
             // No installer has run in this case, so the folder has to be made first. The 5000
             // equal bytes lack the header that SQLite expects.
             fs::create_directories(device.root() + "/.ce");
             std::ofstream(Database(device)) << std::string(5000, '\x5a');
         },
         "file is not a database"},
        {"cut short",
         [](const TempDevice& device) {
             InstallSettled(device);
             // Two fifths of the file stay, so 20480 bytes would become 8192. The header survives,
             // so SQLite still takes the file for a database but finds pages missing.
             fs::resize_file(Database(device), fs::file_size(Database(device)) * 2 / 5);
         },
         "database disk image is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new device, so the one moved copy expected below can only come from
        // this case.
        TempDevice device;
        c.spoil(device);
        const std::string said = std::string("ombrix registry: cannot open ") + Database(device) + ": " + c.words +
                                 "; \"ombrix-install --device " + device.root() + "\" moves it aside and makes a fresh one\n";

        auto query = RunProgram({REG_PROGRAM, "query", "HKLM\\Software"});
        EXPECT_NE(query.exitCode, 0);
        EXPECT_NE(query.err.find(said), std::string::npos) << query.err;
        // The first and the last match are at the same place only when the message appears once.
        EXPECT_EQ(query.err.find(said), query.err.rfind(said)) << "said once: " << query.err;

        // The browser does not take an unreadable registry for one without a helper.
        auto browser = RunProgram({IEXPLORE, "--terminal"});
        EXPECT_NE(browser.err.find(said), std::string::npos) << browser.err;
        EXPECT_EQ(browser.err.find("no browser helper is registered"), std::string::npos) << browser.err;

        auto install = RunProgram({OMBRIX_INSTALL});
        // Damage does not make the installer fail: it exits with 0, reports the move on standard
        // output and leaves standard error empty.
        EXPECT_EQ(install.exitCode, 0) << install.err;
        const std::vector<fs::path> broken = BrokenCopies(device);
        // This has to stop the test on a mismatch, because the next check reads broken[0].
        ASSERT_EQ(broken.size(), 1u);
        EXPECT_NE(install.out.find(std::string("ombrix-install: the registry database was damaged (") + c.words +
                                   "); moved aside to " + broken[0].string() + ", a fresh one is made\n"),
                  std::string::npos)
            << install.out;
        EXPECT_EQ(install.err, "");
        // Finding Location shows that the fresh database was filled again and not just created.
        auto after = RunProgram({REG_PROGRAM, "query", "HKLM\\Software\\TCPMP"});
        EXPECT_EQ(after.exitCode, 0) << after.err;
        EXPECT_NE(after.out.find("Location"), std::string::npos) << after.out;
    }
}

TEST(BrokenRegistry, ASoundRegistryIsLeftAloneAndAnEmptyOneGetsTheAdvice) {
    TempDevice device;
    // Nothing is installed on this device yet, so the advice that must be absent for a damaged
    // registry has to appear here.
    auto browser = RunProgram({IEXPLORE, "--terminal"});
    EXPECT_NE(browser.err.find("no browser helper is registered"), std::string::npos) << browser.err;
    auto install = RunProgram({OMBRIX_INSTALL});
    EXPECT_EQ(install.exitCode, 0) << install.err;
    // The second run meets the sound database of the first and must neither report damage nor move
    // it.
    auto again = RunProgram({OMBRIX_INSTALL});
    EXPECT_EQ(again.out.find("damaged"), std::string::npos) << again.out;
    EXPECT_TRUE(BrokenCopies(device).empty());
}

TEST(BrokenRegistry, AReadOnlyPlatformFolderIsCalledReadOnly) {
    TempDevice device;
    auto install = RunProgram({OMBRIX_INSTALL});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    // unshare gives the shell its own user and mount namespaces, so the mounts vanish with it.
    // Binding .ce onto itself makes it a mount that can be turned read-only alone, while "said" in
    // the device root stays writable. The word "sh" after the script fills $0, so $1 is the root
    // and $2 the reg program. Failure of either mount step exits with 77.
    const std::string command =
        "unshare -Urm sh -c 'mount --bind \"$1/.ce\" \"$1/.ce\" && mount -o remount,bind,ro \"$1/.ce\" || exit 77; "
        "\"$2\" add \"HKLM\\Software\\TCPMP\" /v Probe /t REG_DWORD /d 1 > \"$1/said\" 2>&1' sh '" +
        device.root() + "' '" REG_PROGRAM "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, which has to be unpacked before it can be compared with
    // 77.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    const std::string said = device.readFile("\\said");
    EXPECT_NE(said.find("ombrix registry: cannot open " + Database(device) + ": read-only ("), std::string::npos)
        << said;
    // "not an error" is SQLite's text for its success code; seeing it would mean the message was
    // built from a result that held no error.
    EXPECT_EQ(said.find("not an error"), std::string::npos) << said;
}

}  // namespace
