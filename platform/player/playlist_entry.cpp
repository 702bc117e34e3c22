/*
 * Tells playlists from other targets by their ending, in any letter case, turns a playlist's name
 * into a host path, and reads the file line by line up to its first usable entry.
 */
#include "playlist_entry.h"

#include <ce_internal/device.h>
#include <ce_internal/text.h>

#include <algorithm>
#include <cctype>
#include <fstream>

bool IsPlaylistName(const std::string& target) {
    std::string lower(target);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto endsWith = [&](std::string_view tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".m3u") || endsWith(".m3u8");
}

std::string PlaylistHostPath(const std::string& playlist) {
    if (playlist.find('\\') == std::string::npos) return playlist;
    return ce::HostPath(ce::FromUtf8(playlist));
}

std::optional<std::string> ReadPlaylistEntry(const std::string& hostPath) {
    std::ifstream file(hostPath, std::ios::binary);
    if (!file) return std::nullopt;
    std::string line;
    bool first = true;
    while (std::getline(file, line)) {
        // A UTF-8 byte order mark can stand only at the start of the file; left in, it would hide
        // a leading "#" or become part of the entry.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        // The file is read as binary, so CRLF line ends leave a "\r" here: "  a.mp3 \r" comes out
        // as "a.mp3".
        size_t end = line.find_last_not_of(" \t\r");
        if (end == std::string::npos) continue;
        line.erase(end + 1);
        size_t start = line.find_first_not_of(" \t");
        if (line[start] == '#') continue;
        return line.substr(start);
    }
    return std::nullopt;
}
