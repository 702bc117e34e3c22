// The site resolvers, one per named site and one for the site table, all
// called by LoadVideo on a load request's worker thread. Each keeps the
// resolver contract written in base/load_request.h.
#pragma once
#include "base/load_request.h"
#include "sites/classify_link.h"

#include <ce/windef.h>

// Runs `link`, a page of another site of `kind`, as a nested load on this
// thread (LoadVideo); the tv-links resolver is given it and hands a linked
// page back through it.
using LoadPageLink = void (*)(SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice);

void ResolveYoutube(LPCWSTR link, WCHAR* result, MenuChoice choice);
void ResolveGoogleVideo(LPCWSTR link, WCHAR* result, MenuChoice choice);
void ResolveStage6(LPCWSTR link, WCHAR* result, MenuChoice choice);
void ResolveCrunchyroll(LPCWSTR link, WCHAR* result, MenuChoice choice);
// A page that leads to another service's page goes to `loadPage` with the same `result` and `choice`.
void ResolveTvlinks(LPCWSTR link, WCHAR* result, MenuChoice choice, LoadPageLink loadPage);
// `kind` is KindTableRow OR the SiteTable row index.
void ResolveTableSite(SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice);

// When "Play video" starts the player on the playlist it wrote.
enum class PlayWhen {
    PlaylistCreated,  // whenever the file was made, also when the address was not written whole
    PlaylistWritten,  // only when the address was written whole (tv-links)
};

// The trace lines of a resolver's end: `site` opens the line
// "<site>: Save stream from <...>"; the other two, when given, are traced
// after the playlist is written and after the player is started.
struct DeliveryTraces {
    const char* site;
    const char* playlistWritten = nullptr;
    const char* playerStarted = nullptr;
};

// The end of every resolver. A stream address that fails the stream-address
// check ends the request; ChoiceSave stores it in `result`; ChoicePlay writes
// the playlist and, when `when` allows, starts the player on it.
void DeliverStream(const char* address, WCHAR* result, MenuChoice choice, const DeliveryTraces& traces,
                   PlayWhen when = PlayWhen::PlaylistCreated);

// Writes a found stream address into `result` as wide text. An address that
// does not fit is refused whole with a log line (the result stays empty),
// never cut into a wrong address. Returns whether it was written.
bool StoreStreamAddress(WCHAR* result, const char* address);
