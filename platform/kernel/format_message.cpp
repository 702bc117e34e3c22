// FormatMessageW for system texts, and OutputDebugStringW.
#include <ce/winbase.h>
#include <ce_internal/text.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "error_texts.h"

namespace {

// The languages the system texts exist in: neutral, user/system default, US English.
bool KnownLanguage(DWORD language) {
    return language == 0 || language == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) ||
           language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) || language == LOCALE_USER_DEFAULT ||
           language == LOCALE_SYSTEM_DEFAULT;
}

}  // namespace

extern "C" {

// Inserts ("%1") stay as they stand: no system text the platform sets has
// one the callers fill in, and reading arguments nobody passed would crash.
DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                            DWORD nSize, va_list*) {
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
        !lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!KnownLanguage(dwLanguageId)) {
        SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
        return 0;
    }
    const wchar_t* text = ce::kernel::ErrorText(dwMessageId);
    if (!text) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const size_t length = std::wcslen(text);
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        const size_t chars = length + 1 > nSize ? length + 1 : nSize;
        auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, chars * sizeof(WCHAR)));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, text, (length + 1) * sizeof(WCHAR));
        *reinterpret_cast<LPWSTR*>(lpBuffer) = block;
        return static_cast<DWORD>(length);
    }
    if (length + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, text, (length + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(length);
}

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString) return;
    const std::string text = ce::ToUtf8(lpOutputString);
    std::fputs(text.c_str(), stderr);
}

}  // extern "C"
