// Local and system time, and their short forms in the user's locale: the
// host's LC_TIME (found as the C library would, without touching the
// process locale); under the C locale the device's US English forms.
#include <ce/winbase.h>
#include <ce_internal/text.h>

#include <locale.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The LC_TIME locale the environment names (LC_ALL, LC_TIME, LANG).
std::string TimeLocaleName() {
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* value = std::getenv(var); value && *value) return value;
    return "C";
}

bool IsCLocale(std::string_view name) {
    return name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("POSIX.");
}

void FillSystemTime(const tm& t, long milliseconds, LPSYSTEMTIME out) {
    out->wYear = static_cast<WORD>(t.tm_year + 1900);
    out->wMonth = static_cast<WORD>(t.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    out->wDay = static_cast<WORD>(t.tm_mday);
    out->wHour = static_cast<WORD>(t.tm_hour);
    out->wMinute = static_cast<WORD>(t.tm_min);
    out->wSecond = static_cast<WORD>(t.tm_sec);
    out->wMilliseconds = static_cast<WORD>(milliseconds);
}

void Now(LPSYSTEMTIME out, bool local) {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm t{};
    if (local) localtime_r(&now.tv_sec, &t);
    else gmtime_r(&now.tv_sec, &t);
    FillSystemTime(t, now.tv_usec / 1000, out);
}

bool ValidDate(const SYSTEMTIME& s) { return s.wMonth >= 1 && s.wMonth <= 12 && s.wDay >= 1 && s.wDay <= 31; }
bool ValidTime(const SYSTEMTIME& s) { return s.wHour < 24 && s.wMinute < 60 && s.wSecond < 60; }

// Formats a time with strftime_l in the user's LC_TIME, or returns `fallback`
// under the C locale (or when the locale is not installed).
std::string LocaleForm(const SYSTEMTIME& s, const char* conversion, const std::string& fallback) {
    const std::string name = TimeLocaleName();
    if (IsCLocale(name)) return fallback;
    locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
    if (!locale) return fallback;
    tm t{};
    t.tm_year = s.wYear - 1900;
    t.tm_mon = s.wMonth - 1;
    t.tm_mday = s.wDay;
    t.tm_wday = s.wDayOfWeek;
    t.tm_hour = s.wHour;
    t.tm_min = s.wMinute;
    t.tm_sec = s.wSecond;
    char text[128];
    const size_t n = strftime_l(text, sizeof text, conversion, &t, locale);
    freelocale(locale);
    return n ? std::string(text, n) : fallback;
}

// Copies a formatted text out as the locale functions do: the length with
// terminator, the needed length for size 0, ERROR_INSUFFICIENT_BUFFER when short.
int CopyOut(const std::string& narrow, LPWSTR out, int size) {
    const std::wstring text = ce::FromUtf8(narrow);
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0) return needed;
    if (!out || size < needed) {
        SetLastError(out ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(out, text.c_str(), static_cast<size_t>(needed) * sizeof(WCHAR));
    return needed;
}

// The checks both locale functions share; false with the last error set.
bool CheckRequest(DWORD flags, DWORD allowedFlags, LPCWSTR format, LPWSTR out, int size) {
    if (format || size < 0 || (size > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (flags & ~(allowedFlags | LOCALE_NOUSEROVERRIDE)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) { Now(lpSystemTime, true); }

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) { Now(lpSystemTime, false); }

// Only the locale's own short form is offered: no format pictures.
int WINAPI GetDateFormatW(LCID, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr,
                          int cchDate) {
    if (!CheckRequest(dwFlags, DATE_SHORTDATE, lpFormat, lpDateStr, cchDate)) return 0;
    SYSTEMTIME date;
    if (lpDate) date = *lpDate;
    else GetLocalTime(&date);
    if (!ValidDate(date)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string fallback =
        std::to_string(date.wMonth) + "/" + std::to_string(date.wDay) + "/" + std::to_string(date.wYear);
    return CopyOut(LocaleForm(date, "%x", fallback), lpDateStr, cchDate);
}

int WINAPI GetTimeFormatW(LCID, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr,
                          int cchTime) {
    if (!CheckRequest(dwFlags, 0, lpFormat, lpTimeStr, cchTime)) return 0;
    SYSTEMTIME time;
    if (lpTime) time = *lpTime;
    else GetLocalTime(&time);
    if (!ValidTime(time)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "%d:%02d:%02d %s", hour12, time.wMinute, time.wSecond,
                  time.wHour < 12 ? "AM" : "PM");
    return CopyOut(LocaleForm(time, "%X", fallback), lpTimeStr, cchTime);
}

}  // extern "C"
