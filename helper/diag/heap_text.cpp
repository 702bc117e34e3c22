// Copying and widening into new heap texts.
#include "diag/heap_text.h"

#include "diag/alloc_retry.h"

#include <ce/windows.h>

#include <climits>
#include <cstring>

char* CopyText(const char* begin, size_t length) {
    char* copy = static_cast<char*>(AllocRetry(length + 1));
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return copy;
}

WCHAR* WidenText(const char* begin, size_t length) {
    // A narrow character never widens to more than one wide character, so
    // length + 1 wide characters always hold the result.
    WCHAR* wide = static_cast<WCHAR*>(AllocRetry((length + 1) * sizeof(WCHAR)));
    int written = 0;
    if (length > 0 && length <= INT_MAX)
        written = MultiByteToWideChar(CP_ACP, 0, begin, static_cast<int>(length), wide, static_cast<int>(length));
    wide[written > 0 ? written : 0] = L'\0';
    return wide;
}

char* NarrowText(LPCWSTR text) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    char* narrow = static_cast<char*>(AllocRetry(bytes > 0 ? static_cast<size_t>(bytes) : 1));
    narrow[0] = '\0';
    if (bytes > 0)
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, bytes, nullptr, nullptr);
    return narrow;
}
