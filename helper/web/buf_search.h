// Finding the piece of a page that stands between a prefix and a postfix
// marker. A marker that begins with "@" is kept in the result (the "@" itself
// is a flag, not searched for). Results are new heap texts from AllocRetry.
#pragma once

// Appends `chunk` to the page text gathered so far in `*accumulated` (a heap
// text or null; replaced by a new one on every call) and looks for the piece
// in the whole gathered text. A missing marker only accumulates.
char* BufSearch(const char* chunk, char** accumulated, const char* prefix, const char* postfix);

// Looks for the piece in a complete text; a missing prefix means the start of
// the text, a missing postfix its end.
char* BufSearch2(const char* text, const char* prefix, const char* postfix);

// Entry `n` (from 1) of a list of alternatives separated by `separator`'s one
// character, as a new text; null when the list is missing or shorter.
char* NthAlternative(const char* list, const char* separator, int n);
