// Google Video: everything comes from the link's "srcurl" parameter. A video
// hosted by Google Video is built from its document id, a YouTube source is
// handed to the YouTube resolver, and any other source only gets its server
// checked.
#include "diag/diag_log.h"
#include "sites/check_hosted_server.h"
#include "sites/classify_link.h"
#include "sites/resolvers.h"
#include "sites/site_hosts.h"
#include "web/cm_getscan.h"

#include <ce/windows.h>

#include <cwchar>

namespace {

constexpr SiteText kSourceMarker{"srcurl=http%3A%2F%2F"};
constexpr auto kGoogleSource = SiteHosts::googleVideoHost + "%2Fvideoplay%3Fdocid%3D";
constexpr auto kYoutubeSource = SiteHosts::youtubeWebHost + "%2Fwatch%3Fv%3D";

// Capacity, terminator included, of a document id.
constexpr size_t kIdCapacity = 256;
// Capacity, terminator included, of the play-mode stream address.
constexpr size_t kAddressCapacity = 1400;

// The text at `from` up to the first "&" or the end of the link.
size_t IdentifierLength(LPCWSTR from) {
    LPCWSTR amp = std::wcschr(from, L'&');
    return amp ? static_cast<size_t>(amp - from) : std::wcslen(from);
}

// Builds the video file's address from the document id and plays or saves it.
void ResolveHostedVideo(LPCWSTR idStart, WCHAR* result, MenuChoice choice) {
    const size_t idLength = IdentifierLength(idStart);
    if (idLength >= kIdCapacity) {
        LogError("ERROR - google: document id of %u characters too long", static_cast<unsigned>(idLength));
        return;
    }
    WCHAR id[kIdCapacity];
    std::wmemcpy(id, idStart, idLength);
    id[idLength] = L'\0';

    char address[kAddressCapacity];
    if (_snprintf(address, sizeof address, "http://%s/videofile/%S.flv?docid=%S&itag=5",
                  SiteHosts::googleVideoHost.narrow, id, id) < 0) {
        LogError("ERROR - google: stream address too long");
        return;
    }
    DeliverStream(address, result, choice, {.site = "google"});
}

// Hands "/watch?v=" and the video id on to the YouTube resolver.
void ResolveYoutubeSource(LPCWSTR idStart, WCHAR* result, MenuChoice choice) {
    static constexpr WCHAR kWatch[] = L"/watch?v=";
    constexpr size_t kWatchLength = sizeof kWatch / sizeof kWatch[0] - 1;
    // The id lies in a link of at most LinkCapacity - 1 characters, behind a
    // marker and a source head that are longer than "/watch?v=" together.
    static_assert(kWatchLength < kSourceMarker.length + kYoutubeSource.length);
    const size_t idLength = IdentifierLength(idStart);
    WCHAR watchLink[LinkCapacity];
    std::wmemcpy(watchLink, kWatch, kWatchLength);
    std::wmemcpy(watchLink + kWatchLength, idStart, idLength);
    watchLink[kWatchLength + idLength] = L'\0';
    ResolveYoutube(watchLink, result, choice);
}

// True when `text` begins with `prefix`.
bool StartsWith(LPCWSTR text, LPCWSTR prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

}  // namespace

// Resolves a Google Video link from its "srcurl" parameter alone.
void ResolveGoogleVideo(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    LogTrace("google: url = <%S>", link);
    // Only brings the network up; the stream address is built from the link.
    CMGetscan(SiteHosts::googleVideoHost.wide, nullptr, nullptr, nullptr);

    LPCWSTR marker = std::wcsstr(link, kSourceMarker.wide);
    if (!marker) {
        LogError("ERROR - could not find srcurl");
        return;
    }
    LPCWSTR source = marker + kSourceMarker.length;
    if (StartsWith(source, kGoogleSource.wide))
        ResolveHostedVideo(source + kGoogleSource.length, result, choice);
    else if (StartsWith(source, kYoutubeSource.wide))
        ResolveYoutubeSource(source + kYoutubeSource.length, result, choice);
    else
        CheckHostedServer(source);
}
