// The one-entry playlist "video.m3u" in the player's folder.
#pragma once
#include <ce/windows.h>

inline constexpr WCHAR PlaylistName[] = L"video.m3u";

enum PlaylistResult { NotCreated, Incomplete, Written };

// Writes the playlist for `address`; the file's full path goes to `path`
// (MAX_PATH wide characters).
PlaylistResult WritePlaylist(const char* address, WCHAR* path);
