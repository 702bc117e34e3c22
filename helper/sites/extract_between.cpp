// Cutting the text between two markers out of a page or a link.
#include "diag/alloc_retry.h"
#include "diag/heap_text.h"
#include "sites/url_helpers.h"

#include <algorithm>
#include <cstring>

char* ExtractBetween(const char* text, const char* start, const char* end, int toEnd) {
    const char* from = text;
    if (start) {
        // A null `start` cuts from the beginning of the text; a marker that is given but not found
        // gives null, whatever `toEnd` says.
        from = std::strstr(text, start);
        if (!from)
            return nullptr;
        from += std::strlen(start);
    }
    if (end) {
        if (const char* to = std::strstr(from, end))
            return CopyText(from, static_cast<size_t>(to - from));
    }
    // Reached when `end` is null or not found: only a `toEnd` of exactly 1 then takes the rest.
    if (toEnd != 1)
        return nullptr;
    return CopyText(from, std::strlen(from));
}

char* ExtractBetweenProxied(const char* text, const char* start, const char* end, int toEnd) {
    HeapPtr<char> plain(CopyText(text, std::strlen(text)));
    char* plainEnd = plain.get() + std::strlen(plain.get());
    // The cut comes from this changed copy, so markers need dots and the result has none of the
    // "~".
    std::replace(plain.get(), plainEnd, '~', '.');
    return ExtractBetween(plain.get(), start, end, toEnd);
}
