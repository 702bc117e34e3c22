// The entry of a playlist that the player plays.
#pragma once
#include <optional>
#include <string>

// Host path of the playlist named on the command line: a path with
// backslashes is a device path, anything else a host path.
std::string PlaylistHostPath(const std::string& playlist);

// The first line of the file that is neither empty nor a comment ("#...");
// nothing when the file cannot be read or holds no entry.
std::optional<std::string> ReadPlaylistEntry(const std::string& hostPath);
