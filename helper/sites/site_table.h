// The table of services that need no resolver of their own: how to recognise
// their links and how to dig the stream address out of their pages. Adding a
// service of the same kind means adding a row to site_table.cpp.
#pragma once
#include <ce/windef.h>

#include <cstddef>

// Takes the address built so far (a heap text the caller keeps and frees)
// and returns a new heap text that the caller then owns.
using SiteRoutine = char* (*)(char* address);

// One service. A text field that is absent is a null pointer, never "";
// patterns are wide, markers and path pieces narrow.
struct SiteEntry {
    LPCSTR siteName = nullptr;               // domain word, named in "cannot derive video id"
    LPCWSTR hostPattern = nullptr;           // a link must contain this (FindPattern syntax)
    LPCWSTR linkPattern = nullptr;           // domain word and path part of a direct link
    LPCWSTR proxiedLinkPattern = nullptr;    // linkPattern as it reads through the transcoder
    int resolvePageFirst = 0;                // 1: follow the link's redirects first
    LPCSTR idPrefix = nullptr;               // marker in the link before the video id; absent: no id
    LPCSTR idPostfix = nullptr;              // marker after the id; absent or not found: to the end
    LPCWSTR fetchHost = nullptr;             // host of the id-based fetch and of the second fetch
    LPCSTR fetchPathHead = nullptr;          // path before the id in the id-based fetch
    LPCSTR fetchPathTail = nullptr;          // path after the id in the id-based fetch
    LPCSTR scanPrefix = nullptr;             // marker list before the wanted text
    LPCSTR scanPostfix = nullptr;            // marker list after the wanted text
    LPCSTR trimMarker = nullptr;             // the found text is cut to what follows this
    LPCSTR scan2PathHead = nullptr;          // path before the found text in the second fetch
    LPCSTR scan2PathTail = nullptr;          // path after the found text in the second fetch
    LPCSTR scan2Prefix = nullptr;            // marker list before the wanted text of the second page
    LPCSTR scan2Postfix = nullptr;           // marker list after it
    LPCSTR linkPrefix = nullptr;             // put in front of the found text (or of the id)
    LPCSTR linkSuffix = nullptr;             // put behind it
    int unescapeLink = 0;                    // 1: UrlUnescape the built address
    SiteRoutine siteRoutine = nullptr;       // null: none
    int resolveLink = 0;                     // 1: follow the built address's redirects
    int saveAllowed = 0;                     // nonzero: "Save video" enabled in the menu
};

extern const SiteEntry SiteTable[];
extern const size_t SiteTableCount;
