// The link classifier: named sites first, in a fixed order, then the rows
// of the site table; the first test that accepts decides.
#include "sites/classify_link.h"

#include "diag/diag_log.h"
#include "sites/site_hosts.h"
#include "sites/site_table.h"

#include <cwchar>

namespace {

using namespace SiteHosts;

constexpr auto proxiedYoutubeDomain = ProxiedForm(youtubeDomain);
constexpr auto googleVideoPlay = googleVideoHost + "/videoplay?docid=";
constexpr auto googleVideoUrl = googleVideoHost + "/url?docid=";
constexpr auto proxiedGoogleVideoPlay = ProxiedForm(googleVideoHost) + "/videoplay?docid=";
constexpr auto proxiedGoogleVideoUrl = ProxiedForm(googleVideoHost) + "/url?docid=";
constexpr auto tvlinksVideo = tvlinksWebHost + "/video/";
constexpr auto proxiedTvlinksVideo = ProxiedForm(tvlinksWebHost) + "/video/";
constexpr auto crunchyrollMedia = crunchyrollDomain + "/showmedia?id=";
constexpr auto proxiedCrunchyrollMedia = ProxiedForm(crunchyrollDomain) + "/showmedia?id=";

// ASCII letters folded to lower case; everything else as it is.
WCHAR FoldCase(WCHAR c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<WCHAR>(c - L'A' + L'a') : c;
}

// True when `text` contains `needle` (case-sensitive).
bool Contains(const WCHAR* text, const WCHAR* needle) {
    return std::wcsstr(text, needle) != nullptr;
}

// True when the first `length` characters of `text` equal `prefix` without regard to case.
bool StartsWithNoCase(const WCHAR* text, const WCHAR* prefix, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == L'\0' || FoldCase(text[i]) != FoldCase(prefix[i]))
            return false;
    }
    return true;
}

// The kind of a link by the named-site tests, KindNone when none accepts it.
SiteKind ClassifyNamedSite(const WCHAR* link) {
    const bool proxied = Contains(link, skweezerHost.wide);
    if ((Contains(link, youtubeDomain.wide) || Contains(link, mobetubeDomain.wide) ||
         (proxied && Contains(link, proxiedYoutubeDomain.wide))) &&
        (Contains(link, L"/watch?v=") || Contains(link, L"/cthru?")))
        return KindYoutube;
    if (Contains(link, googleVideoPlay.wide) || Contains(link, googleVideoUrl.wide) ||
        (proxied && (Contains(link, proxiedGoogleVideoPlay.wide) ||
                     Contains(link, proxiedGoogleVideoUrl.wide))))
        return KindGoogleVideo;
    if (Contains(link, stage6WebHost.wide) && Contains(link, L"/video/"))
        return KindStage6;
    if (Contains(link, tvlinksVideo.wide) || (proxied && Contains(link, proxiedTvlinksVideo.wide)))
        return KindTvlinks;
    if (Contains(link, crunchyrollMedia.wide) ||
        (proxied && Contains(link, proxiedCrunchyrollMedia.wide)))
        return KindCrunchyroll;
    return KindNone;
}

// The kind of the first site table row that accepts the link, KindNone when none does.
SiteKind ClassifyTableRow(const WCHAR* link) {
    for (size_t i = 0; i < SiteTableCount; ++i) {
        const SiteEntry& row = SiteTable[i];
        if (!FindPattern(link, row.hostPattern))
            continue;
        if (FindPattern(link, row.linkPattern) ||
            (FindNoCase(link, skweezerHost.wide) && FindPattern(link, row.proxiedLinkPattern)))
            return static_cast<SiteKind>(KindTableRow | static_cast<int32_t>(i));
    }
    return KindNone;
}

}  // namespace

bool MatchPatternAt(const WCHAR* text, const WCHAR* pattern, size_t length) {
    size_t matched = 0;
    while (matched < length && text[matched] != L'\0' && pattern[matched] != L'\0') {
        const WCHAR t = text[matched];
        const WCHAR c = pattern[matched];
        const bool same = t == c || (c == L'#' && t >= L'0' && t <= L'9') || (c == L'.' && t == L'~');
        if (!same)
            break;
        ++matched;
    }
    return matched == length;
}

const WCHAR* FindPattern(const WCHAR* text, const WCHAR* pattern) {
    const size_t length = std::wcslen(pattern);
    for (const WCHAR* p = text; *p != L'\0'; ++p) {
        if (MatchPatternAt(p, pattern, length))
            return p;
    }
    return nullptr;
}

const WCHAR* FindNoCase(const WCHAR* text, const WCHAR* needle) {
    const size_t length = std::wcslen(needle);
    for (const WCHAR* p = text; *p != L'\0'; ++p) {
        if (StartsWithNoCase(p, needle, length))
            return p;
    }
    return nullptr;
}

SiteKind ClassifyLink(LPCWSTR address, WCHAR* workingCopy) {
    // A link that does not fit the working copy is refused whole rather than
    // cut, so no cut-off address ever reaches a resolver.
    const size_t length = std::wcslen(address);
    if (length >= LinkCapacity) {
        workingCopy[0] = L'\0';
        LogError("ERROR - link of %u characters too long, not handled", static_cast<unsigned>(length));
        return KindNone;
    }
    std::wmemcpy(workingCopy, address, length + 1);

    if (!StartsWithNoCase(workingCopy, L"http://", 7))
        return KindNone;
    const SiteKind named = ClassifyNamedSite(workingCopy);
    if (named != KindNone)
        return named;
    return ClassifyTableRow(workingCopy);
}
