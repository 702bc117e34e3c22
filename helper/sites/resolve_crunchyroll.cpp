// Crunchyroll: the media page hands its player a percent-escaped link in the
// "flashvars"; that link, on the site's own host, redirects to the stream.
#include "diag/alloc_retry.h"
#include "diag/diag_log.h"
#include "sites/classify_link.h"
#include "sites/resolvers.h"
#include "sites/site_hosts.h"
#include "sites/stream_address.h"
#include "sites/url_helpers.h"
#include "web/cm_getscan.h"
#include "web/cm_resolve.h"

#include <ce/windows.h>

#include <cstring>
#include <cwchar>

// Reads the media page's player link, follows its redirects and plays or saves the stream.
void ResolveCrunchyroll(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    LogTrace("crunchy: url = <%S>", link);
    // Whatever stands before the media path (a transcoder, the site's host) is not needed.
    LPCWSTR pagePath = std::wcsstr(link, L"/showmedia?id=");
    if (!pagePath) {
        LogError("ERROR - crunchyroll bad url");
        return;
    }
    HeapPtr<char> playerLink(CMGetscan(SiteHosts::crunchyrollWebHost.wide, pagePath, "flashvars:'file=", "'"));
    if (!playerLink) {
        LogError("ERROR - could not find player link");
        return;
    }
    HeapPtr<char> unescaped(UrlUnescape(playerLink.get()));
    playerLink.reset();

    WCHAR playerPath[LinkCapacity];
    if (MultiByteToWideChar(CP_ACP, 0, unescaped.get(), -1, playerPath, static_cast<int>(LinkCapacity)) == 0) {
        LogError("ERROR - crunchyroll: player link of %u bytes too long",
                 static_cast<unsigned>(std::strlen(unescaped.get())));
        return;
    }
    unescaped.reset();

    ResolvedLink stream = CMResolve(SiteHosts::crunchyrollWebHost.wide, playerPath);
    if (!stream) {
        LogError("ERROR - could not resolve video link");
        return;
    }
    HeapPtr<char> address(JoinStreamAddress(stream.server.get(), stream.path.get()));
    stream = {};
    DeliverStream(address.get(), result, choice, {.site = "crunchyroll"});
}
