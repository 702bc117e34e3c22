// Small text routines on page texts and links that the site resolvers are
// built from. A new text is a heap block from AllocRetry that the caller
// frees with FreeBlock; a missing result is null. No routine keeps state.
//
// LinkServer and LinkPath see through two services that re-serve other
// sites' pages under their own host:
//   mirror:     "http://" mlvbHost "/" target-host target-path
//   transcoder: "http://" skweezerHost "/s.aspx/-/" target-host target-path,
//               with every "." of the target written as "~".
#pragma once
#include <ce/windef.h>

// A new text with the six known escapes of a link decoded; `text` itself is
// left with placeholder bytes in it and must not be used as text again.
char* UrlUnescape(char* text);

// The position just after `first` and then, if given, after `second` found
// behind it; null when a marker is missing. Points into `text`.
const char* FindAfter(const char* text, const char* first, const char* second);

// A new copy of what stands between `start` (null: the beginning) and `end`
// (null: none). Without an end marker found, the rest of the text when
// `toEnd` is 1, else null. Null when `start` is given and absent.
char* ExtractBetween(const char* text, const char* start, const char* end, int toEnd);

// As ExtractBetween, on a copy of `text` whose every "~" reads "."; `start` is required.
char* ExtractBetweenProxied(const char* text, const char* start, const char* end, int toEnd);

// 1 when `host` holds only digits and dots (the empty text included), else 0.
int IsNumericHost(const char* host);

// The host of a link, behind a mirror or transcoder prefix, as a new wide
// text; null without "http://".
WCHAR* LinkServer(const char* link);

// The path of a link from its first "/" after the host, as a new wide text;
// null without "http://" or without a path. A transcoder link has its path's
// "~" turned back into "." in `link` itself.
WCHAR* LinkPath(char* link);

// LinkPath of a wide link (shorter than 1400 characters once narrow; a longer
// one is refused with a log line).
WCHAR* LinkPathW(LPCWSTR link);
