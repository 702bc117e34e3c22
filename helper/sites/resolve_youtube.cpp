// YouTube: the page's player arguments give the video id and an access
// token, and the get_video service redirects from them to the stream.
#include "diag/alloc_retry.h"
#include "diag/diag_log.h"
#include "sites/resolvers.h"
#include "sites/site_hosts.h"
#include "sites/stream_address.h"
#include "sites/url_helpers.h"
#include "web/cm_getscan.h"
#include "web/cm_resolve.h"

#include <ce/windows.h>

#include <cstring>
#include <cwchar>

namespace {

// Capacity of the get_video path, terminator included.
constexpr size_t kGetVideoPathSize = 1400;
// Capacity of the bad-link message: a link and the fixed words around it.
constexpr size_t kBadLinkMessageSize = 1528;

// The value with every byte above 0x7F written as "%XX", so that the wide
// request path carries the page's own bytes whatever their encoding (a byte
// that is no valid UTF-8 would otherwise reach the server as U+FFFD).
HeapPtr<char> KeepBytes(const char* value) {
    static const char hex[] = "0123456789ABCDEF";
    const size_t length = std::strlen(value);
    HeapPtr<char> kept = AllocArray<char>(3 * length + 1);
    char* out = kept.get();
    for (const char* in = value; *in; ++in) {
        const auto byte = static_cast<unsigned char>(*in);
        if (byte < 0x80) {
            *out++ = *in;
        } else {
            *out++ = '%';
            *out++ = hex[byte >> 4];
            *out++ = hex[byte & 15];
        }
    }
    *out = '\0';
    return kept;
}

// Shows a wide text the way ShowMessage shows its boxes.
void ShowWideMessage(LPCWSTR text) {
    MessageBoxW(nullptr, text, L"Ombrix", MB_OK | MB_SETFOREGROUND);
}

// Everything between the first trace and "youtube: finished"; returns on
// the first failure, its owners freeing what was taken.
void ResolveYoutubeLink(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    // The page to read: a click-through link is resolved first; a watch link
    // is read from the web host whatever mirror or transcoder stands before it.
    ResolvedLink clickTarget;
    LPCWSTR pageServer = SiteHosts::youtubeWebHost.wide;
    LPCWSTR pagePath = nullptr;
    if (LPCWSTR clickThrough = wcsstr(link, L"/cthru?")) {
        clickTarget = CMResolve(SiteHosts::youtubeWebHost.wide, clickThrough);
        if (!clickTarget)
            return;
        pageServer = clickTarget.server.get();
        pagePath = clickTarget.path.get();
    } else if (LPCWSTR watch = wcsstr(link, L"/watch?v=")) {
        pagePath = watch;
    } else {
        WCHAR message[kBadLinkMessageSize];
        _snwprintf(message, kBadLinkMessageSize, L"ERROR: Received bad youtube url\n<%s>", link);
        ShowWideMessage(message);
        LogTrace("ERROR: %S", message);
        return;
    }

    HeapPtr<char> arguments(CMGetscan(pageServer, pagePath, "swfArgs = {", "}"));
    if (!arguments) {
        LogError("ERROR - youtube: scan failed");
        return;
    }
    HeapPtr<char> videoId(ExtractBetween(arguments.get(), "video_id:'", "'", 0));
    HeapPtr<char> token(ExtractBetween(arguments.get(), "t:'", "'", 0));
    if (!videoId || !token) {
        ShowWideMessage(L"youtube swf args not found");
        return;
    }

    WCHAR getVideoPath[kGetVideoPathSize];
    if (_snwprintf(getVideoPath, kGetVideoPathSize, L"/get_video?video_id=%S&t=%S", KeepBytes(videoId.get()).get(),
                   KeepBytes(token.get()).get()) < 0) {
        // A cut path would ask for another video, or none.
        LogError("ERROR - youtube: video id and token too long for the get_video path");
        return;
    }
    const ResolvedLink stream = CMResolve(pageServer, getVideoPath);
    if (!stream) {
        LogError("ERROR - failed to resolve url");
        return;
    }
    HeapPtr<char> address(JoinStreamAddress(stream.server.get(), stream.path.get()));
    DeliverStream(address.get(), result, choice,
                  {.site = "youtube", .playlistWritten = "youtube: playlist created",
                   .playerStarted = "youtube: TCPMP started"});
}

}  // namespace

// Resolves a YouTube watch or click-through link and plays or hands back its stream.
void ResolveYoutube(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    LogTrace("youtube: url = <%S>", link);
    ResolveYoutubeLink(link, result, choice);
    LogTrace("youtube: finished");
}
