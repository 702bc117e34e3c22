// The site resolvers, one per named site and one for the site table, all
// called by LoadVideo on a load request's worker thread.
//
// The contract every resolver keeps:
// - `link` is the link as the classifier accepted it (at most
//   LinkCapacity - 1 characters); it is read during the call only.
// - ChoiceSave: the stream address goes into `result` (ResultCapacity wide
//   characters) through StoreStreamAddress; no playlist, no player. An empty
//   result after the call means no address was found.
// - ChoicePlay: the playlist is written and the player started; `result` is
//   null and never touched.
// - A resolver returns nothing: it reports its own failures to the user and
//   the diagnostic log, and frees what it holds on every path.
#pragma once
#include "browser/popup_menu.h"
#include "sites/classify_link.h"

#include <ce/windef.h>

#include <cstddef>

// Capacity, terminator included, of the result buffer of a "Save video" request.
inline constexpr size_t ResultCapacity = 2048;

void ResolveYoutube(LPCWSTR link, WCHAR* result, MenuChoice choice);
void ResolveGoogleVideo(LPCWSTR link, WCHAR* result, MenuChoice choice);
void ResolveStage6(LPCWSTR link, WCHAR* result, MenuChoice choice);
void ResolveCrunchyroll(LPCWSTR link, WCHAR* result, MenuChoice choice);
void ResolveTvlinks(LPCWSTR link, WCHAR* result, MenuChoice choice);
// `kind` is KindTableRow OR the SiteTable row index.
void ResolveTableSite(SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice);

// Writes a found stream address into `result` as wide text. An address that
// does not fit is refused whole with a log line (the result stays empty),
// never cut into a wrong address. Returns whether it was written.
bool StoreStreamAddress(WCHAR* result, const char* address);
