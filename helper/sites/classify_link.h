// Recognising links to video pages, and the pattern searches every link
// test is made with.
#pragma once
#include "base/load_request.h"

#include <ce/windef.h>

#include <cstddef>
#include <cstdint>

// What a link is: one of the named sites, or KindTableRow OR a SiteTable row index.
enum SiteKind : int32_t {
    KindNone = 0,
    KindYoutube = 1,
    KindGoogleVideo = 2,
    KindStage6 = 4,
    KindCrunchyroll = 7,
    KindTvlinks = 8,
    KindTableRow = 0x1000,
};

// Copies `address` into `workingCopy` (LinkCapacity characters) and gives the link's kind.
SiteKind ClassifyLink(LPCWSTR address, WCHAR* workingCopy);

// True when the first `length` characters of `pattern` match `text` from its
// start: "#" takes any decimal digit and "." also takes "~"; case counts.
bool MatchPatternAt(const WCHAR* text, const WCHAR* pattern, size_t length);

// True when the first `length` characters of `text` equal `prefix`, ASCII
// letters compared without case.
bool StartsWithNoCase(const WCHAR* text, const WCHAR* prefix, size_t length);

// The first position in `text` where `pattern` matches, or null.
const WCHAR* FindPattern(const WCHAR* text, const WCHAR* pattern);

// The first position in `text` of `needle`, letters compared without case, or null.
const WCHAR* FindNoCase(const WCHAR* text, const WCHAR* needle);
