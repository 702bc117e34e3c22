// Mutexes: owned by one thread at a time, taken again by their owner; a
// named one is one for every process of the device and is let go when its
// holder ends, however it ends.
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "temp_device.h"
#include "wait_for.h"

extern char** environ;

namespace {

using ombrix::test::TempDevice;
using ombrix::test::WaitFor;

// What another thread of this process gets from a wait of 0 ms on `mutex`.
DWORD WaitElsewhere(HANDLE mutex) {
    DWORD result = WAIT_FAILED;
    std::thread([&] { result = WaitForSingleObject(mutex, 0); }).join();
    return result;
}

TEST(Mutexes, OneOwnerThreadWhichMayTakeItAgain) {
    TempDevice device;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitElsewhere(mutex), static_cast<DWORD>(WAIT_TIMEOUT));
    BOOL released = TRUE;
    DWORD error = 0;
    std::thread([&] {
        SetLastError(0xdeadbeef);
        released = ReleaseMutex(mutex);
        error = GetLastError();
    }).join();
    EXPECT_FALSE(released);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitElsewhere(mutex), static_cast<DWORD>(WAIT_TIMEOUT));  // taken twice, released once
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitElsewhere(mutex), WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(Mutexes, ANamedMutexIsOneForTheDevice) {
    TempDevice device;
    SetLastError(0xdeadbeef);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Player turn");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE same = CreateMutexW(nullptr, FALSE, L"Player turn");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    // Another process takes it: nobody here gets it until that process is gone.
    const std::string marker = device.root() + "/held";
    std::string program = MUTEX_HOLDER, name = "Player turn";
    char* argv[] = {program.data(), name.data(), const_cast<char*>(marker.c_str()), nullptr};
    pid_t holder = -1;
    ASSERT_EQ(posix_spawn(&holder, MUTEX_HOLDER, nullptr, nullptr, argv, environ), 0);
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(marker); }));
    EXPECT_EQ(WaitForSingleObject(same, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    {
        // The same name on another device is another mutex.
        TempDevice other;
        HANDLE elsewhere = CreateMutexW(nullptr, FALSE, L"Player turn");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(WaitForSingleObject(elsewhere, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(elsewhere));
        CloseHandle(elsewhere);
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);

    // Now this process holds it, and lets another have it by releasing it.
    std::filesystem::remove(marker);
    ASSERT_EQ(posix_spawn(&holder, MUTEX_HOLDER, nullptr, nullptr, argv, environ), 0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(marker); }));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);

    CloseHandle(same);
    CloseHandle(mutex);
}

}  // namespace
