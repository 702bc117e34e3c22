// Standard cursors and the cursor that is up.
#include <ce/windows.h>

#include <gtest/gtest.h>

namespace {

TEST(CursorTest, StandardCursorsAreStableAndSetCursorReturnsThePrevious) {
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(wait, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(wait, arrow);
    // Loading a standard cursor again gives the same handle, so callers may compare handles.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);

    EXPECT_EQ(GetCursor(), nullptr);  // nothing up at start
    EXPECT_EQ(SetCursor(wait), nullptr);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(SetCursor(nullptr), wait);
    // The previous cursor is the null set one line above, so null here means success.
    EXPECT_EQ(SetCursor(arrow), nullptr);

    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    int bogus;
    SetLastError(0xdeadbeef);
    // A non-null handle that LoadCursorW did not give out. The null result alone is ambiguous,
    // hence the last error and the check that the arrow stayed up.
    EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(&bogus)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
    EXPECT_EQ(GetCursor(), arrow);
}

}  // namespace
