// Finding the piece of a page that stands between a prefix and a postfix
// marker. A marker that begins with "@" is kept in the result (the "@" itself
// is a flag, not searched for). Results are new heap texts from AllocRetry.
#pragma once
#include <cstddef>

#include "diag/alloc_retry.h"

// The page text one fetch gathers chunk by chunk, and how far BufSearch has
// searched it, so that each chunk costs only its own length.
struct PageText {
    char* text = nullptr;  // NUL-terminated heap text from AllocRetry; null before the first chunk
    size_t length = 0;     // bytes before the terminator
    size_t capacity = 0;   // bytes of the block, terminator included
    bool prefixFound = false;
    size_t prefixAt = 0;    // where the first prefix begins, once found
    size_t searchFrom = 0;  // where the search for the marker still missing goes on

    PageText() = default;
    ~PageText() { FreeBlock(text); }
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;
};

// Appends `chunk` (up to its first NUL) to `page` and looks for the piece in
// the whole gathered text, searching only what a marker can newly cover.
// Every call on one page passes the same markers; a missing marker only
// accumulates.
char* BufSearch(const char* chunk, PageText* page, const char* prefix, const char* postfix);

// Looks for the piece in a complete text; a missing prefix means the start of
// the text, a missing postfix its end.
char* BufSearch2(const char* text, const char* prefix, const char* postfix);

// Entry `n` (from 1) of a list of alternatives separated by `separator`'s one
// character, as a new text; null when the list is missing or shorter.
char* NthAlternative(const char* list, const char* separator, int n);
