// Local time and its short forms.
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The third field is the day of the week, ahead of the day: this is Thursday 17 December 2026,
// 19:01:45.
const SYSTEMTIME kEvening = {2026, 12, 4, 17, 19, 1, 45, 0};
// Hour 0 must come out as 12 AM, and the single-digit month and day without leading zeros.
const SYSTEMTIME kMorning = {2026, 1, 1, 5, 0, 7, 3, 0};

// LC_ALL takes precedence over LC_TIME, so it has to go for the setting below to count.
void UseCLocale() {
    unsetenv("LC_ALL");
    unsetenv("LANG");
    setenv("LC_TIME", "C.UTF-8", 1);
}

}  // namespace

TEST(LocaleTime, CLocaleGivesTheDeviceDefaultForms) {
    UseCLocale();
    struct Case {
        const SYSTEMTIME* time;
        const wchar_t* date;
        const wchar_t* clock;
    } cases[] = {{&kEvening, L"12/17/2026", L"7:01:45 PM"}, {&kMorning, L"1/5/2026", L"12:07:03 AM"}};
    for (const Case& c : cases) {
        WCHAR buffer[32];
        // The result counts the closing null: ten characters of "12/17/2026" give 11.
        EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, c.time, nullptr, buffer, 32), static_cast<int>(wcslen(c.date)) + 1);
        EXPECT_STREQ(buffer, c.date);
        EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, c.time, nullptr, buffer, 32), static_cast<int>(wcslen(c.clock)) + 1);
        EXPECT_STREQ(buffer, c.clock);
    }
}

TEST(LocaleTime, SizeQueryShortBufferAndBadInput) {
    UseCLocale();
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kEvening, nullptr, nullptr, 0), 11);
    // One element short: the ten characters would fit, but not their null.
    WCHAR buffer[10];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kEvening, nullptr, buffer, 10), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[0], L'#');

    SYSTEMTIME bad = kEvening;
    bad.wMonth = 13;
    SetLastError(0xdeadbeef);
    // The buffer is too short for this date as well, so the error shows that a bad month is
    // reported ahead of the size.
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &bad, nullptr, buffer, 10), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0xdeadbeef);
    // "7:01:45 PM" would need 11 elements too, yet the refused flag is what gets reported.
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0x40, &kEvening, nullptr, buffer, 10), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(LocaleTime, NowIsTheLocalClock) {
    UseCLocale();
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
    EXPECT_GE(now.wMonth, 1);
    EXPECT_LE(now.wMonth, 12);
    WCHAR buffer[32];
    // A null time stands for the current one, whose text varies, so only success is checked.
    EXPECT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer, 32), 0);
    EXPECT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer, 32), 0);
}
