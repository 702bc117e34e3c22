// What the address a tv-links page embeds stands for on its target service.
#pragma once
#include <ce/windef.h>

// Applies the target services' rules to the embedded link's final `server`
// and `path`. On success exactly one result is set, as a new heap text: a
// stream address to play (`direct`) or a video page of another service to
// load (`pageLink`). On failure neither is set and the user has been told.
bool TvlinksRedirect(LPCWSTR server, LPCWSTR path, char** direct, WCHAR** pageLink);
