// The test seams: the environment form, and its inheritance by children.
#include <ce/windows.h>
#include <ce_internal/seam_hooks.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

TEST(Seams, EnvironmentFormIsReadAtFirstUse) {
    // Each test case runs in a fresh process, so this is the first use.
    setenv("OMBRIX_SEAM_FAIL", "CreateThread:8:0:1;CreateFileW:0x5:1:-1", 1);
    setenv("OMBRIX_WAIT_SCALE", "0.001", 1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), 8u);
    EXPECT_EQ(CeSeamScaleWait(45000), 45u);
    EXPECT_EQ(CeSeamScaleWait(INFINITE), INFINITE);
    EXPECT_EQ(CeSeamScaleWait(0), 0u);
    EXPECT_EQ(CeSeamScaleWait(1), 1u);  // a requested wait still yields

    CeSeamReset();
    EXPECT_EQ(CeSeamScaleWait(45000), 45000u);
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// Time measured around a scaled wait agrees with it, and the tick count
// never goes back when the scale changes.
TEST(Seams, TheTickCountRunsWithTheScale) {
    CeSeamSetWaitScale(0.001);
    const DWORD before = GetTickCount();
    Sleep(45000);
    const DWORD slept = GetTickCount();
    const auto sleptAt = std::chrono::steady_clock::now();
    EXPECT_GE(slept - before, 45000u);
    CeSeamReset();
    const DWORD after = GetTickCount();
    // The count goes on from where it stood: no step back (which would wrap
    // to a huge difference) and no step on beyond what the scaled clock ran
    // in the real time between the two readings (a busy machine may take a
    // millisecond or more there, a thousand ticks at this scale).
    const auto realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sleptAt);
    EXPECT_LE(after - slept, static_cast<DWORD>((realMs.count() + 1) * 1000));
    Sleep(20);
    EXPECT_GE(GetTickCount() - after, 20u);
}

TEST(Seams, ScaledSleepAndWaitAreShort) {
    CeSeamSetWaitScale(0.001);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto start = std::chrono::steady_clock::now();
    Sleep(45000);
    EXPECT_EQ(WaitForSingleObject(event, 45000), WAIT_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    CloseHandle(event);
}
