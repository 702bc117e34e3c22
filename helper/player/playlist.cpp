#include "player/playlist.h"

#include <cstring>

#include "diag/diag_log.h"
#include "player/player_control.h"
#include "player/player_turn.h"

namespace {
// 1400 characters of address and 128 for the fixed lines.
constexpr size_t kTextSize = 1528;
}  // namespace

// Writes "video.m3u" beside the player with the one stream address, replacing
// any earlier playlist; failures are shown to the user here.
PlaylistResult WritePlaylist(const char* address, WCHAR* path) {
    path[0] = L'\0';
    // The playlist is the latest tap's: an overtaken load must not replace
    // it before the player has read it.
    PlayerTurn turn;
    if (turn.Overtaken()) {
        LogTrace("Playlist not written: a later tap overtook this load");
        return NotCreated;
    }
    char text[kTextSize];
    int length = _snprintf(text, sizeof text, "%s,%s\n\n%s\n\n", "#EXTM3U:-1", "INSERT COMMENT HERE", address);
    if (length < 0 || static_cast<size_t>(length) >= sizeof text) {
        // A cut address would play something else, or nothing.
        LogError("ERROR - stream address too long for the playlist (%d characters)",
                 static_cast<int>(strlen(address)));
        return NotCreated;
    }

    // The folder holds the player under a name no shorter than the playlist's,
    // so the playlist's path fits wherever the player's did.
    static_assert(sizeof PlaylistName <= sizeof PlayerProgramName);
    _snwprintf(path, MAX_PATH, L"%s\\%s", FindPlayerFolder(), PlaylistName);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ShowSystemError(L"Failed to create m3u playlist");
        return NotCreated;
    }
    DWORD written = 0;
    PlaylistResult result = Written;
    if (!WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) || written == 0) {
        ShowSystemError(L"writing m3u playlist failed");
        result = Incomplete;
    }
    CloseHandle(file);
    return result;
}
