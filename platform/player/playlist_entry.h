// The entry of a playlist that the player plays.
#pragma once
#include <optional>
#include <string>

// True when `target` names a playlist (".m3u", ".m3u8"); anything else the
// player plays as a media file or address.
bool IsPlaylistName(const std::string& target);

// Host path of the playlist named on the command line: a path with
// backslashes is a device path, anything else a host path.
std::string PlaylistHostPath(const std::string& playlist);

// The first line of the file that is neither empty nor a comment ("#...");
// nothing when the file cannot be read or holds no entry.
std::optional<std::string> ReadPlaylistEntry(const std::string& hostPath);
