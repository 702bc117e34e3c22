// The end every resolver shares: the found stream address is checked, then
// handed back for "Save video" or written to the playlist and played.
#include "diag/diag_log.h"
#include "player/player_control.h"
#include "player/playlist.h"
#include "sites/resolvers.h"
#include "sites/stream_address.h"

#include <ce/windows.h>

void DeliverStream(const char* address, WCHAR* result, MenuChoice choice, const DeliveryTraces& traces,
                   PlayWhen when) {
    if (!AcceptStreamAddress(address))
        return;
    if (choice == ChoiceSave) {
        if (StoreStreamAddress(result, address))
            LogTrace("%s: Save stream from <%S>", traces.site, result);
        return;
    }
    WCHAR playlist[MAX_PATH];
    const PlaylistResult written = WritePlaylist(address, playlist);
    if (written == NotCreated || (when == PlayWhen::PlaylistWritten && written != Written))
        return;
    if (traces.playlistWritten)
        LogTrace("%s", traces.playlistWritten);
    StartPlayer(playlist);
    if (traces.playerStarted)
        LogTrace("%s", traces.playerStarted);
}
