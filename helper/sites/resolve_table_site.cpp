// The one resolver of every SiteTable row: the row's fields switch its
// steps on and off, always in the same order, so a new service of the same
// kind is a new row and no new code.
#include "diag/alloc_retry.h"
#include "diag/diag_log.h"
#include "diag/heap_text.h"
#include "sites/resolvers.h"
#include "sites/site_table.h"
#include "sites/stream_address.h"
#include "sites/url_helpers.h"
#include "web/cm_getscan.h"
#include "web/cm_resolve.h"

#include <ce/windows.h>

#include <cstring>

namespace {

// An absent row text joins as the empty text.
const char* OrEmpty(const char* text) {
    return text ? text : "";
}

// head + middle + tail as a new wide heap text, the path of a fetch.
HeapPtr<WCHAR> JoinPath(const char* head, const char* middle, const char* tail) {
    // A narrow byte never widens to more than one wide character.
    const size_t size = std::strlen(OrEmpty(head)) + std::strlen(OrEmpty(middle)) + std::strlen(OrEmpty(tail)) + 1;
    HeapPtr<WCHAR> path = AllocArray<WCHAR>(size);
    _snwprintf(path.get(), size, L"%S%S%S", OrEmpty(head), OrEmpty(middle), OrEmpty(tail));
    return path;
}

// prefix + middle + suffix as a new narrow heap text of exactly the needed size.
HeapPtr<char> Wrap(const char* prefix, const char* middle, const char* suffix) {
    const size_t size = std::strlen(OrEmpty(prefix)) + std::strlen(middle) + std::strlen(OrEmpty(suffix)) + 1;
    HeapPtr<char> wrapped = AllocArray<char>(size);
    _snprintf(wrapped.get(), size, "%s%s%s", OrEmpty(prefix), middle, OrEmpty(suffix));
    return wrapped;
}

// The address behind `address`'s redirects, or null when there is none to
// follow or resolving fails (the caller then keeps what it had).
HeapPtr<char> FollowRedirects(char* address) {
    HeapPtr<WCHAR> server(LinkServer(address));
    HeapPtr<WCHAR> path(LinkPath(address));
    if (!server || !path)
        return nullptr;
    const ResolvedLink resolved = CMResolve(server.get(), path.get());
    if (!resolved)
        return nullptr;
    return HeapPtr<char>(JoinStreamAddress(resolved.server.get(), resolved.path.get()));
}

// Fetches the page of `link` itself and scans it with the row's first markers.
HeapPtr<char> ScanLinkPage(const SiteEntry& row, char* link) {
    HeapPtr<WCHAR> server(LinkServer(link));
    HeapPtr<WCHAR> path(LinkPath(link));
    if (!server || !path)
        return nullptr;
    return HeapPtr<char>(CMGetscan(server.get(), path.get(), row.scanPrefix, row.scanPostfix));
}

// The steps of one request from the re-resolve on; returns at the first
// failure, its owners freeing what was taken.
void ResolveRow(const SiteEntry& row, HeapPtr<char> link, WCHAR* result, MenuChoice choice) {
    if (row.resolvePageFirst == 1) {
        if (HeapPtr<char> resolved = FollowRedirects(link.get())) {
            link = std::move(resolved);
            LogTrace("Resolved player page = <%s>", link.get());
        }
    }

    HeapPtr<char> videoId;
    if (row.idPrefix) {
        videoId.reset(ExtractBetweenProxied(link.get(), row.idPrefix, row.idPostfix, 1));
        if (!videoId) {
            LogError("%s, cannot derive video id <%s>", row.siteName, link.get());
            return;
        }
        LogTrace("Extracted video id = <%s>", videoId.get());
    }

    HeapPtr<char> found;
    if (row.scanPrefix || row.scanPostfix) {
        if (videoId) {
            HeapPtr<WCHAR> path = JoinPath(row.fetchPathHead, videoId.get(), row.fetchPathTail);
            found.reset(CMGetscan(row.fetchHost, path.get(), row.scanPrefix, row.scanPostfix));
        } else {
            found = ScanLinkPage(row, link.get());
        }
        if (!found) {
            LogError("ERROR - could not find video link");
            return;
        }
        if (row.trimMarker) {
            HeapPtr<char> trimmed(ExtractBetween(found.get(), row.trimMarker, nullptr, 1));
            if (!trimmed) {
                LogError("ERROR - trim video link failed");
                LogError("videolink = <%s>", found.get());
                LogError("trim = <%s>", row.trimMarker);
                return;
            }
            found = std::move(trimmed);
        }
        LogTrace("Found video string = <%s>", found.get());
    }

    if (row.scan2Prefix || row.scan2Postfix) {
        HeapPtr<WCHAR> path = JoinPath(row.scan2PathHead, found.get(), row.scan2PathTail);
        HeapPtr<char> found2(CMGetscan(row.fetchHost, path.get(), row.scan2Prefix, row.scan2Postfix));
        if (!found2) {
            LogError("ERROR - could not find video link2");
            return;
        }
        found = std::move(found2);
        LogTrace("Scanned string2 = <%s>", found.get());
    }

    // When nothing was scanned the id stands where the found text would.
    HeapPtr<char> address;
    if (row.linkPrefix || row.linkSuffix) {
        const char* middle = found ? found.get() : videoId.get();
        if (!middle)
            return;
        address = Wrap(row.linkPrefix, middle, row.linkSuffix);
    } else {
        address = std::move(found);
    }
    if (!address)
        return;

    if (row.unescapeLink == 1) {
        address.reset(UrlUnescape(address.get()));
        LogTrace("Evaluated video link = <%s>", address.get());
    }
    if (row.siteRoutine) {
        address.reset(row.siteRoutine(address.get()));
        LogTrace("Site-specific eval of video link = <%s>", address.get());
    }
    if (row.resolveLink == 1) {
        if (HeapPtr<char> resolved = FollowRedirects(address.get())) {
            address = std::move(resolved);
            LogTrace("Resolved video link = <%s>", address.get());
        }
    }

    DeliverStream(address.get(), result, choice, {.site = "other", .playerStarted = "Launched TCPMP, done."});
}

}  // namespace

// Resolves a link of a SiteTable row and plays or hands back its stream.
void ResolveTableSite(SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice) {
    const int index = static_cast<int>(kind) & ~static_cast<int>(KindTableRow);
    HeapPtr<char> narrowLink(NarrowText(link));
    LogTrace("Other video: index = %d", index);
    LogTrace("Url = <%s>", narrowLink.get());
    ResolveRow(SiteTable[index], std::move(narrowLink), result, choice);
}
