// The device's C runtime extras: bounded printf-style formatting in the
// device's convention, and case-blind string comparison.
//
// Narrow formats: "%s" and "%hs" take a narrow text, "%S" and "%ls" a wide one;
// "%c" a narrow character, "%C" and "%lc" a wide one.
// Wide formats: "%s" and "%ls" take a wide text, "%S" and "%hs" a narrow one;
// "%c" a wide character, "%C" and "%hc" a narrow one.
// Integer sizes as on the device: none and "l" are 32 bits, "ll" and "I64"
// 64 bits, "I", "z" and "t" pointer-sized, "h"/"hh" 16/8 bits. "%n" writes
// nothing. Narrow text is UTF-8; conversions between the two are exact.
//
// Every function writes at most `count` characters including the terminator
// and always terminates (when count > 0). It returns the characters written
// without the terminator, or -1 when the text was cut (the buffer then holds
// the cut text; a narrow cut never splits a UTF-8 sequence).
#pragma once
#include <cstdarg>
#include "windef.h"

// The bound of wsprintfW and wvsprintfW, which take no count on the device.
#define WSPRINTF_MAX_CHARS 1024

extern "C" {

int _snprintf(char* buffer, size_t count, const char* format, ...) __attribute__((format(printf, 3, 4)));
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...);
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);
// Writes at most WSPRINTF_MAX_CHARS characters including the terminator.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);

int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
int _wtoi(const wchar_t* text);
wchar_t* _itow(int value, wchar_t* buffer, int radix);

}  // extern "C"
