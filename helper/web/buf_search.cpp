// The buffer searches behind every page scan, and the picking of one
// alternative out of a marker list.
#include "web/buf_search.h"

#include "diag/alloc_retry.h"
#include "diag/diag_log.h"
#include "sites/heap_text.h"

#include <cstring>

namespace {

// A marker with its keep flag taken off.
struct Marker {
    const char* text;
    bool kept;
};

// Splits the "@" flag off a marker.
Marker ReadMarker(const char* marker) {
    if (marker[0] == '@')
        return {marker + 1, true};
    return {marker, false};
}

// The marked piece of `text`; a null marker stands for the start or the end of the text.
char* ExtractMarked(const char* text, const char* prefix, const char* postfix) {
    const char* start = text;
    Marker before{nullptr, false};
    if (prefix) {
        before = ReadMarker(prefix);
        const char* at = std::strstr(text, before.text);
        if (!at)
            return nullptr;
        start = at + std::strlen(before.text);
    }
    const char* end = start + std::strlen(start);
    if (postfix) {
        const Marker after = ReadMarker(postfix);
        const char* at = std::strstr(start, after.text);
        if (!at)
            return nullptr;
        end = after.kept ? at + std::strlen(after.text) : at;
    }
    if (before.kept)
        start -= std::strlen(before.text);
    return CopyText(start, static_cast<size_t>(end - start));
}

// The marker as the trace line shows it.
const char* ShownMarker(const char* marker) {
    return marker ? marker : "NULL";
}

}  // namespace

char* BufSearch(const char* chunk, char** accumulated, const char* prefix, const char* postfix) {
    LogTrace("BufSearch: prefix <%s>, postfix <%s>", ShownMarker(prefix), ShownMarker(postfix));

    // The whole page is rescanned each time so that a marker split across
    // two chunks is still found.
    const size_t oldLength = *accumulated ? std::strlen(*accumulated) : 0;
    const size_t chunkLength = std::strlen(chunk);
    char* gathered = static_cast<char*>(AllocRetry(oldLength + chunkLength + 1));
    if (*accumulated)
        std::memcpy(gathered, *accumulated, oldLength);
    std::memcpy(gathered + oldLength, chunk, chunkLength);
    gathered[oldLength + chunkLength] = '\0';
    FreeBlock(*accumulated);
    *accumulated = gathered;

    if (!prefix || !postfix)
        return nullptr;
    return ExtractMarked(gathered, prefix, postfix);
}

char* BufSearch2(const char* text, const char* prefix, const char* postfix) {
    LogTrace("BufSearch2: prefix <%s>, postfix <%s>", ShownMarker(prefix), ShownMarker(postfix));
    return ExtractMarked(text, prefix, postfix);
}

char* NthAlternative(const char* list, const char* separator, int n) {
    if (!list || n < 1)
        return nullptr;
    const char* entry = list;
    for (int i = 1;; ++i) {
        const char* next = std::strchr(entry, separator[0]);
        const char* entryEnd = next ? next : entry + std::strlen(entry);
        if (i == n)
            return CopyText(entry, static_cast<size_t>(entryEnd - entry));
        if (!next)
            return nullptr;
        entry = next + 1;
    }
}
