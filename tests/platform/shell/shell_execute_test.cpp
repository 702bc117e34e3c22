// The shell's execute request against a real device: associations in its
// registry, a recording program installed as the associated player.
#include <ce/windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "temp_device.h"

namespace {

// A device path, written with a backslash; the recorder writes the same file by its host path as
// "/started.txt".
constexpr const char* kStarted = "\\started.txt";

// Tests register commands under HKEY_CLASSES_ROOT with SetClassText, launch through ShellExecuteEx
// with a record from Request, and compare what Started reads back. The same recorder is installed
// at two paths, one with a blank in it and one without, so both quoted and plain commands can be
// tried. Each test has its own device, so associations do not carry over.
class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_.install(ARGV_RECORDER, "\\Program Files\\TCPMP\\player.exe");
        device_.install(ARGV_RECORDER, "\\Windows\\recorder.exe");
        device_.writeFile("\\My Documents\\video.m3u", "#EXTM3U\nhttp://example.com/v.flv\n");
    }

    // Sets the default text value of HKEY_CLASSES_ROOT\path.
    void SetClassText(const wchar_t* path, const std::wstring& text) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, 0, nullptr, &key, nullptr));
        // The null name selects the key's default value. The size is in bytes and includes the
        // terminator, hence the + 1.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
        RegCloseKey(key);
    }

    // The request the player launcher makes for a playlist.
    static SHELLEXECUTEINFO Request(const wchar_t* file, const wchar_t* verb = nullptr, const wchar_t* parameters = L"") {
        SHELLEXECUTEINFO info{};
        // Both 60 and sizeof(SHELLEXECUTEINFO) are accepted as record sizes, while ReportsFailures
        // shows 64 being refused.
        info.cbSize = 60;
        // This flag asks for the process handle, which the caller then has to close.
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = verb;
        info.lpFile = file;
        info.lpParameters = parameters;
        info.nShow = 5;
        // Neither null nor a real handle, so the tests can tell that the call replaced it, with a
        // process handle or with null.
        info.hProcess = reinterpret_cast<HANDLE>(0x55);
        return info;
    }

    // What the recording program wrote, once it has written it.
    std::string Started() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The launched program runs on its own, so its file has to be waited for, at most 30
        // seconds. The recorder renames the finished file into place, so once it exists it is
        // complete.
        while (!device_.exists(kStarted) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::string text = device_.readFile(kStarted);
        // Removed so that the next call waits for a new record and cannot read this one again,
        // which matters where a test launches several times.
        std::remove(device_.hostPath(kStarted).c_str());
        return text;
    }

    ombrix::test::TempDevice device_;
};

TEST_F(ShellExecuteTest, OpensAPlaylistWithTheAssociatedPlayer) {
    SetClassText(L".m3u", L"m3ufile");
    SetClassText(L"m3ufile\\Shell\\Open\\Command", L"\"\\Program Files\\TCPMP\\player.exe\" %1");

    SHELLEXECUTEINFO info = Request(L"\\My Documents\\video.m3u");
    SetLastError(0xdeadbeef);
    ASSERT_TRUE(ShellExecuteEx(&info));
    // By the shell's convention an hInstApp of 32 or less is an error code.
    EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
    ASSERT_NE(nullptr, info.hProcess);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(info.hProcess, 30000));
    CloseHandle(info.hProcess);
    // The whole path, blank included, as one argument.
    EXPECT_EQ("1\n\\My Documents\\video.m3u\n", Started());
}

TEST_F(ShellExecuteTest, BuildsTheCommandLineFromTheRegisteredCommand) {
    SetClassText(L".m3u", L"m3ufile");
    SetClassText(L"M3UFILE\\shell\\edit\\command", L"\\Windows\\recorder.exe -e %1");
    // What follows the program arrives as one argument, with quotes kept: "%1 --fast" gives a
    // count of 1 and the path with " --fast" behind it. A command without %1 gets the file
    // appended, and %% becomes a single percent sign. A null verb, an empty one and "open" select
    // the same command.
    struct Case {
        const wchar_t* command;
        const wchar_t* file;
        const wchar_t* verb;
        std::string started;
    } cases[] = {
        {L"\"\\Program Files\\TCPMP\\player.exe\" %1", L"\\My Documents\\video.m3u", nullptr, "1\n\\My Documents\\video.m3u\n"},
        {L"\\Windows\\recorder.exe %1 --fast", L"\\My Documents\\video.m3u", L"", "1\n\\My Documents\\video.m3u --fast\n"},
        {L"\\Windows\\recorder.exe \"%1\"", L"\\My Documents\\video.m3u", L"open", "1\n\"\\My Documents\\video.m3u\"\n"},
        {L"\"\\Windows\\recorder.exe\"", L"\\My Documents\\video.m3u", nullptr, "1\n\\My Documents\\video.m3u\n"},
        {L"\\Windows\\recorder.exe 100%% %1", L"\\my documents\\VIDEO.M3U", nullptr, "1\n100% \\my documents\\VIDEO.M3U\n"},
        {L"unused", L"\\My Documents\\video.m3u", L"edit", "1\n-e \\My Documents\\video.m3u\n"},
    };
    for (const auto& c : cases) {
        // Replaces the Open command for each row. The last row stores "unused" there and asks for
        // "edit", so it passes only if the verb picks the other command.
        SetClassText(L"m3ufile\\Shell\\Open\\Command", c.command);
        SHELLEXECUTEINFO info = Request(c.file, c.verb);
        // Without the flag no process handle is handed out, and hProcess must come back as null
        // instead of 0x55.
        info.fMask = 0;
        ASSERT_TRUE(ShellExecuteEx(&info)) << c.command << " error " << GetLastError();
        EXPECT_EQ(nullptr, info.hProcess);
        EXPECT_EQ(c.started, Started()) << c.command;
    }
}

TEST_F(ShellExecuteTest, AFileWithoutAssociationIsNotOpened) {
    device_.writeFile("\\My Documents\\README", "x");
    struct Case {
        const char* setup;
        const wchar_t* file;
        const wchar_t* verb;
    } cases[] = {
        {"no extension key", L"\\My Documents\\video.m3u", nullptr},
        {"class without command", L"\\My Documents\\video.m3u", nullptr},
        {"unknown verb", L"\\My Documents\\video.m3u", L"print"},
        {"no extension", L"\\My Documents\\README", nullptr},
        {"a folder", L"\\My Documents", nullptr},
    };
    // The rows build on each other, so their order matters: the first finds nothing registered,
    // the second adds the class for .m3u, and the third adds an Open command but asks for "print".
    // What they register stays in place for the last two.
    for (const auto& c : cases) {
        if (std::string(c.setup) == "class without command") SetClassText(L".m3u", L"m3ufile");
        if (std::string(c.setup) == "unknown verb") SetClassText(L"m3ufile\\Shell\\Open\\Command", L"\\Windows\\recorder.exe %1");
        SHELLEXECUTEINFO info = Request(c.file, c.verb);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(ShellExecuteEx(&info)) << c.setup;
        EXPECT_EQ(static_cast<DWORD>(ERROR_NO_ASSOCIATION), GetLastError()) << c.setup;
        EXPECT_EQ(SE_ERR_NOASSOC, reinterpret_cast<INT_PTR>(info.hInstApp)) << c.setup;
        EXPECT_EQ(nullptr, info.hProcess) << c.setup;
    }
    EXPECT_FALSE(device_.exists(kStarted));
}

TEST_F(ShellExecuteTest, RunsAProgramWithItsParameters) {
    // No association is registered here: the program is found by its path whatever the case, and
    // the parameters reach it as one argument, blank included.
    SHELLEXECUTEINFO info = Request(L"\\Windows\\RECORDER.EXE", nullptr, L"two words");
    ASSERT_TRUE(ShellExecuteEx(&info)) << GetLastError();
    ASSERT_NE(nullptr, info.hProcess);
    // Closing the handle does not end the process, so Started can still wait for its record.
    CloseHandle(info.hProcess);
    EXPECT_EQ("1\ntwo words\n", Started());
}

TEST_F(ShellExecuteTest, ReportsFailures) {
    SetClassText(L".m3u", L"m3ufile");
    // The association is complete, but no program is installed at the path it names. The launch
    // then fails with ERROR_FILE_NOT_FOUND, not with ERROR_NO_ASSOCIATION.
    SetClassText(L"m3ufile\\Shell\\Open\\Command", L"\"\\Program Files\\Gone\\player.exe\" %1");
    struct Case {
        const char* what;
        const wchar_t* file;
        DWORD cbSize;
        DWORD error;
    } cases[] = {
        {"missing file", L"\\My Documents\\missing.m3u", 60, ERROR_FILE_NOT_FOUND},
        {"no file", L"", 60, ERROR_FILE_NOT_FOUND},
        {"associated program missing", L"\\My Documents\\video.m3u", sizeof(SHELLEXECUTEINFO), ERROR_FILE_NOT_FOUND},
        {"record size", L"\\My Documents\\video.m3u", 64, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SHELLEXECUTEINFO info = Request(c.file);
        info.cbSize = c.cbSize;
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(ShellExecuteEx(&info)) << c.what;
        EXPECT_EQ(c.error, GetLastError()) << c.what;
    }
    EXPECT_FALSE(device_.exists(kStarted));
}

}  // namespace
