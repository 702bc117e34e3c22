// Device paths and files on them.
#include <ce/windows.h>
#include <ce_internal/device.h>
#include <ce_internal/text.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "temp_device.h"

using ombrix::test::TempDevice;

// Parts of a path that exist are found whatever their case and take the spelling on disk. Parts
// that do not exist keep the caller's spelling, as in "New Folder\A.txt".
TEST(DevicePaths, MapIntoTheRootFindingExistingNamesWhateverTheirCase) {
    TempDevice device;
    device.makeDir("\\Program Files\\TCPMP");
    device.writeFile("\\My Documents\\Video.M3U", "x");
    const std::string& root = device.root();
    struct Case {
        const wchar_t* devicePath;
        // Empty means that the path was refused because it climbs above the device's root.
        std::string host;
    } cases[] = {
        {L"\\program files\\tcpmp\\player.exe", root + "/Program Files/TCPMP/player.exe"},
        {L"\\MY DOCUMENTS\\video.m3u", root + "/My Documents/Video.M3U"},
        {L"\\My Documents\\New Folder\\A.txt", root + "/My Documents/New Folder/A.txt"},
        {L"\\Program Files\\..\\my documents\\.\\video.m3u", root + "/My Documents/Video.M3U"},
        {L"\\", root},
        {L"\\..\\etc\\passwd", ""},
        {L"\\My Documents\\..\\..\\x", ""},
    };
    // "\My Documents\..\..\x" goes down one level and up two, so it leaves the root and maps to
    // nothing. A ".." that stays inside is simply resolved.
    for (const Case& c : cases) EXPECT_EQ(ce::HostPath(c.devicePath), c.host) << ce::ToUtf8(c.devicePath);

    // The way back: a host path below the root becomes a device path, the root itself becomes a
    // single backslash, and anything outside gives an empty text.
    EXPECT_EQ(ce::DevicePath(root + "/My Documents/Video.M3U"), L"\\My Documents\\Video.M3U");
    EXPECT_EQ(ce::DevicePath(root), L"\\");
    EXPECT_EQ(ce::DevicePath("/usr/bin"), L"");
    EXPECT_EQ(ce::PlatformStateDir(), root + "/.ce");
}

TEST(DevicePaths, DefaultRootFollowsXdg) {
    // With this variable gone, the root is taken from XDG_DATA_HOME.
    unsetenv("OMBRIX_DEVICE");
    setenv("XDG_DATA_HOME", ::testing::TempDir().c_str(), 1);
    // TempDir may end in a slash; it is cut off so that the expected path has a single separator.
    std::string expected = ::testing::TempDir();
    while (expected.back() == '/') expected.pop_back();
    EXPECT_EQ(ce::DeviceRoot(), expected + "/ombrix/device");
}

// The rows share one device and depend on their order. "existing.txt" keeps its contents until the
// TRUNCATE_EXISTING row empties it, so an earlier row that truncated it would break those before.
TEST(Files, DispositionsSetTheDeviceErrors) {
    TempDevice device;
    device.writeFile("\\existing.txt", "old contents");
    struct Case {
        const wchar_t* path;
        DWORD disposition;
        bool opens;
        // Checked for successful opens too: OPEN_ALWAYS and CREATE_ALWAYS report
        // ERROR_ALREADY_EXISTS when the file was there, although the handle is good.
        DWORD error;
        const char* contentsAfter;  // of the file at `path`, when it is in the root
    } cases[] = {
        {L"\\existing.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old contents"},
        {L"\\existing.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "old contents"},
        {L"\\existing.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old contents"},
        {L"\\existing.txt", TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {L"\\existing.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {L"\\missing.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {L"\\missing.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {L"\\no folder\\missing.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
        {L"\\no folder\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
        {L"\\new.txt", CREATE_NEW, true, ERROR_SUCCESS, ""},
        {L"\\other.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {L"\\", OPEN_EXISTING, false, ERROR_ACCESS_DENIED, nullptr},
        {L"\\..\\outside.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
        {L"\\wild*.txt", CREATE_ALWAYS, false, ERROR_INVALID_NAME, nullptr},
    };
    for (const Case& c : cases) {
        // The marker has to be replaced even on success, so a plain successful open must set the
        // last error to ERROR_SUCCESS.
        SetLastError(0xdeadbeef);
        HANDLE file = CreateFileW(c.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // EXPECT lets the remaining rows run after a mismatch, and the message names the path and
        // the disposition.
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << ce::ToUtf8(c.path) << " " << c.disposition;
        EXPECT_EQ(GetLastError(), c.error) << ce::ToUtf8(c.path) << " " << c.disposition;
        // The file was opened without sharing, so a handle left open would make the next row on
        // the same path fail.
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (c.contentsAfter) {
            EXPECT_EQ(device.readFile(ce::ToUtf8(c.path)), c.contentsAfter) << ce::ToUtf8(c.path);
        }
    }
}

// One handle is used throughout, and each step starts from the file position the one before left
// behind.
TEST(Files, ReadWriteSeekAndSize) {
    TempDevice device;
    HANDLE file = CreateFileW(L"\\My Documents\\..\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);  // ".." below an unknown folder stays in the device
    DWORD done = 0xdeadbeef;
    EXPECT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    // Preset to a marker, so that the zero shows the upper half of the size was really written.
    DWORD high = 0xdeadbeef;
    EXPECT_EQ(GetFileSize(file, &high), 11u);
    EXPECT_EQ(high, 0u);
    // The position is 11 after writing; moving to 6 puts it at the "w" of "world".
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[16];
    // The '#' filling shows that a short read leaves the rest of the buffer alone: 5 bytes arrive
    // and the sixth is still '#'.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(std::string(buffer, 6), "world#");
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 0u);  // end of file: success, nothing read
    // Five back from the end at 11 gives 6, and one back from there gives 5.
    EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_CURRENT), 5u);
    // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the last error is
    // what tells a failure.
    SetLastError(0xdeadbeef);
    // 5 - 10 would lie before the start of the file. The refused move must leave the position at
    // 5, because the next step uses it.
    EXPECT_EQ(SetFilePointer(file, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // Cuts the file at the current position, 5, which leaves "hello".
    EXPECT_TRUE(SetEndOfFile(file));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(device.readFile("\\data.bin"), "hello");

    // Opens the same file under another spelling, this time without write access.
    HANDLE readOnly = CreateFileW(L"\\DATA.BIN", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    SetLastError(0xdeadbeef);
    // The handle's own access decides here, not the file: it was opened with GENERIC_READ alone.
    EXPECT_FALSE(WriteFile(readOnly, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(readOnly);
}

// Sharing is checked in both directions: the first handle's share mode must allow the second's
// access, and the second's share mode must allow the access the first already has.
TEST(Files, ShareModesOfOpenHandlesAreEnforced) {
    TempDevice device;
    device.writeFile("\\log.txt", "");
    // OPEN_EXISTING neither creates nor truncates, so the access and share modes decide the
    // outcome.
    auto open = [](DWORD access, DWORD share) {
        return CreateFileW(L"\\log.txt", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        // In the third row the first handle writes and shares reading. The second may read, but
        // does not share writing, so it fails; adding FILE_SHARE_WRITE in the fourth row lets it
        // in.
        bool secondOpens;
    } cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // second must share writing
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    };
    for (const Case& c : cases) {
        HANDLE first = open(c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0xdeadbeef);
        HANDLE second = open(c.secondAccess, c.secondShare);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens) << c.firstAccess << "/" << c.firstShare << " then "
                                                                 << c.secondAccess << "/" << c.secondShare;
        // The last error is compared for refused opens alone.
        if (!c.secondOpens) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
        // Both handles must be closed before the next row, or their modes would count against its
        // first open.
        CloseHandle(first);
    }
    // An open file cannot be deleted unless its opener allowed it; once closed it can.
    HANDLE held = open(GENERIC_READ, FILE_SHARE_READ);
    SetLastError(0xdeadbeef);
    // The holder shared reading but not deleting, so the delete is refused while the handle is
    // open.
    EXPECT_FALSE(DeleteFileW(L"\\log.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(held);
    // The refused attempt must have left the file in place, and the name is matched whatever its
    // case.
    EXPECT_TRUE(DeleteFileW(L"\\LOG.TXT"));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteFileW(L"\\log.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, WriteSeamFailsOrWritesNothing) {
    TempDevice device;
    HANDLE file = CreateFileW(L"\\out.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The two armed failures are used up in order, one call each. Error 0 makes a call succeed
    // with nothing written, the second makes it fail with a full disk, and the third call is real.
    CeSeamFail("WriteFile", 0, 0, 1);
    CeSeamFail("WriteFile", ERROR_DISK_FULL, 0, 1);
    // The marker shows that the call which wrote nothing still set the count to 0.
    DWORD done = 0xdeadbeef;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &done, nullptr));
    EXPECT_EQ(done, 0u);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(WriteFile(file, "abc", 3, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_TRUE(WriteFile(file, "abc", 3, &done, nullptr));
    EXPECT_EQ(done, 3u);
    CloseHandle(file);
    // A single "abc" proves that neither of the first two calls reached the file.
    EXPECT_EQ(device.readFile("\\out.txt"), "abc");

    // The file exists and is closed, so the refusal below can come from the seam alone.
    CeSeamFail("CreateFileW", ERROR_ACCESS_DENIED, 0, 1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(CreateFileW(L"\\out.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Walks one folder through its life; later steps need the files that earlier ones left.
TEST(Folders, CreateRemoveAttributesCopyAndMove) {
    TempDevice device;
    EXPECT_TRUE(CreateDirectoryW(L"\\Temp", nullptr));
    SetLastError(0xdeadbeef);
    // A name that differs in case alone counts as the same folder.
    EXPECT_FALSE(CreateDirectoryW(L"\\temp", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    SetLastError(0xdeadbeef);
    // Just the last part of a path is created; the missing parent "\a" is an error of its own.
    EXPECT_FALSE(CreateDirectoryW(L"\\a\\b", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    device.writeFile("\\Temp\\one.txt", "1");
    // Compared as whole values, so a folder reports the directory bit and nothing else, and a
    // plain file reports FILE_ATTRIBUTE_NORMAL.
    EXPECT_EQ(GetFileAttributesW(L"\\TEMP"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(L"\\temp\\ONE.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetFileAttributesW(L"\\temp\\two.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    SetLastError(0xdeadbeef);
    // one.txt is still inside, so the folder has to stay.
    EXPECT_FALSE(RemoveDirectoryW(L"\\Temp"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);

    // TRUE means fail if the target exists: the first copy succeeds, the second is refused, and
    // FALSE then overwrites.
    EXPECT_TRUE(CopyFileW(L"\\temp\\one.txt", L"\\Temp\\copy.txt", TRUE));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CopyFileW(L"\\temp\\one.txt", L"\\Temp\\copy.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileW(L"\\temp\\one.txt", L"\\Temp\\copy.txt", FALSE));
    SetLastError(0xdeadbeef);
    // A move has no overwrite choice and refuses an existing target, with a different code than
    // CopyFileW. The source must survive, since the next move uses it.
    EXPECT_FALSE(MoveFileW(L"\\temp\\one.txt", L"\\Temp\\copy.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileW(L"\\temp\\one.txt", L"\\Temp\\moved.txt"));
    EXPECT_EQ(device.readFile("\\Temp\\moved.txt"), "1");
    EXPECT_EQ(device.readFile("\\Temp\\copy.txt"), "1");

    // Both files have to go before the folder can be removed.
    EXPECT_TRUE(DeleteFileW(L"\\Temp\\moved.txt"));
    EXPECT_TRUE(DeleteFileW(L"\\Temp\\copy.txt"));
    EXPECT_TRUE(RemoveDirectoryW(L"\\temp"));
    EXPECT_FALSE(device.exists("\\Temp"));
}

TEST(FindFiles, WildcardsMatchIgnoringCase) {
    TempDevice device;
    // Every file holds 5 bytes, the size that is checked for each match below.
    for (const char* name : {"\\Clips\\a.FLV", "\\Clips\\b.flv", "\\Clips\\c.m3u", "\\Clips\\ab.flv"})
        device.writeFile(name, "12345");
    device.makeDir("\\Clips\\Sub");
    struct Case {
        const wchar_t* pattern;
        // A set, because the order of the matches is not part of the test. Names are expected as
        // spelled on disk, whatever the case of the pattern.
        std::set<std::wstring> names;
    } cases[] = {
        {L"\\clips\\*.flv", {L"a.FLV", L"b.flv", L"ab.flv"}},
        {L"\\Clips\\?.flv", {L"a.FLV", L"b.flv"}},
        {L"\\Clips\\*", {L"a.FLV", L"b.flv", L"c.m3u", L"ab.flv", L"Sub"}},
        {L"\\Clips\\*b*", {L"b.flv", L"ab.flv", L"Sub"}},
    };
    // "?" stands for one character, so "?.flv" leaves out ab.flv, while "*b*" also finds the
    // folder Sub. The plain "*" lists five names, without "." or "..".
    for (const Case& c : cases) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(c.pattern, &data);
        ASSERT_NE(find, INVALID_HANDLE_VALUE) << ce::ToUtf8(c.pattern);
        std::set<std::wstring> found;
        // FindFirstFileW has already filled in the first match, so the body runs before the first
        // FindNextFileW.
        do {
            found.insert(data.cFileName);
            if (std::wstring(data.cFileName) == L"Sub") EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
            else EXPECT_EQ(data.nFileSizeLow, 5u);
        } while (FindNextFileW(find, &data));
        // Tells a finished listing from a failed one, and is read before FindClose can change the
        // last error.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(find));
        EXPECT_EQ(found, c.names) << ce::ToUtf8(c.pattern);
    }
    WIN32_FIND_DATAW data;
    SetLastError(0xdeadbeef);
    // The folder exists but nothing in it matches; the missing folder further down gives
    // ERROR_PATH_NOT_FOUND instead.
    EXPECT_EQ(FindFirstFileW(L"\\Clips\\*.avi", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(FindFirstFileW(L"\\Nowhere\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}
