// The buffer searches behind every page scan, and the picking of one
// alternative out of a marker list.
#include "web/buf_search.h"

#include "diag/alloc_retry.h"
#include "diag/diag_log.h"
#include "diag/heap_text.h"

#include <algorithm>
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

// Appends a chunk, up to its first NUL, growing the block by half its size
// at a time so that gathering a page costs time in proportion to its length.
void AppendChunk(PageText* page, const char* chunk) {
    const size_t chunkLength = std::strlen(chunk);
    const size_t needed = page->length + chunkLength + 1;
    if (!page->text || needed > page->capacity) {
        const size_t capacity = std::max(needed, page->capacity + page->capacity / 2);
        char* grown = static_cast<char*>(AllocRetry(capacity));
        if (page->text)
            std::memcpy(grown, page->text, page->length);
        FreeBlock(page->text);
        page->text = grown;
        page->capacity = capacity;
    }
    std::memcpy(page->text + page->length, chunk, chunkLength);
    page->length += chunkLength;
    page->text[page->length] = '\0';
}

// Where the next search for a marker of `markerLength` bytes starts in a text
// of `length` bytes searched to its end: the last bytes that can still begin
// one, but never before `floor`.
size_t SearchRestart(size_t length, size_t markerLength, size_t floor) {
    const size_t tail = markerLength > 0 ? markerLength - 1 : 0;
    return std::max(floor, length > tail ? length - tail : 0);
}

// The marker as the trace line shows it.
const char* ShownMarker(const char* marker) {
    return marker ? marker : "NULL";
}

}  // namespace

char* BufSearch(const char* chunk, PageText* page, const char* prefix, const char* postfix) {
    LogTrace("BufSearch: prefix <%s>, postfix <%s>", ShownMarker(prefix), ShownMarker(postfix));
    AppendChunk(page, chunk);
    if (!prefix || !postfix)
        return nullptr;

    // Everything before searchFrom was searched when it arrived; a marker
    // found now either lies in the new chunk or straddles its start, so the
    // search goes back by one byte less than the marker's length.
    const Marker before = ReadMarker(prefix);
    const size_t beforeLength = std::strlen(before.text);
    if (!page->prefixFound) {
        const char* at = std::strstr(page->text + page->searchFrom, before.text);
        if (!at) {
            page->searchFrom = SearchRestart(page->length, beforeLength, 0);
            return nullptr;
        }
        page->prefixFound = true;
        page->prefixAt = static_cast<size_t>(at - page->text);
        page->searchFrom = page->prefixAt + beforeLength;
    }
    const size_t start = page->prefixAt + beforeLength;
    const Marker after = ReadMarker(postfix);
    const size_t afterLength = std::strlen(after.text);
    const char* at = std::strstr(page->text + page->searchFrom, after.text);
    if (!at) {
        page->searchFrom = SearchRestart(page->length, afterLength, start);
        return nullptr;
    }
    const char* end = after.kept ? at + afterLength : at;
    const char* begin = page->text + (before.kept ? page->prefixAt : start);
    return CopyText(begin, static_cast<size_t>(end - begin));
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
