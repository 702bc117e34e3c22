// The link classifier: named sites first, in a fixed order, then the rows
// of the site table; the first test that accepts decides.
#include "sites/classify_link.h"

#include "diag/diag_log.h"
#include "sites/piece_search.h"
#include "sites/site_hosts.h"
#include "sites/site_table.h"

#include <cwchar>
#include <vector>

namespace {

using namespace SiteHosts;

// The joined pieces accept a link only where the page marker stands directly behind the host.
// Youtube and stage6 links are instead tested by separate pieces, which may lie anywhere in the
// link.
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

// Every piece the named-site tests and the table rows look for, found in
// one pass over the link; the tests then read the answers.
struct LinkPieces {
    // Piece numbers of one table row. A row's place in `rows` equals its index in SiteTable, and
    // ClassifyTableRow builds the kind from that place, so no row may be skipped or reordered.
    struct RowPieces {
        size_t host;
        size_t link;
        size_t proxiedLink;
    };

    LinkPieces() {
        youtube = search.Add(youtubeDomain.wide, PieceMatch::Exact);
        mobetube = search.Add(mobetubeDomain.wide, PieceMatch::Exact);
        skweezer = search.Add(skweezerHost.wide, PieceMatch::Exact);
        // The same host is looked for twice because the two classifiers differ: the named-site
        // tests want it in exact case, the table rows take it in any case.
        skweezerAnyCase = search.Add(skweezerHost.wide, PieceMatch::NoCase);
        proxiedYoutube = search.Add(proxiedYoutubeDomain.wide, PieceMatch::Exact);
        watch = search.Add(L"/watch?v=", PieceMatch::Exact);
        cthru = search.Add(L"/cthru?", PieceMatch::Exact);
        // The leading :: reaches the constant above; inside the constructor the bare name is the
        // size_t member being assigned.
        googleVideoPlay = search.Add(::googleVideoPlay.wide, PieceMatch::Exact);
        googleVideoUrl = search.Add(::googleVideoUrl.wide, PieceMatch::Exact);
        proxiedGoogleVideoPlay = search.Add(::proxiedGoogleVideoPlay.wide, PieceMatch::Exact);
        proxiedGoogleVideoUrl = search.Add(::proxiedGoogleVideoUrl.wide, PieceMatch::Exact);
        stage6 = search.Add(stage6WebHost.wide, PieceMatch::Exact);
        video = search.Add(L"/video/", PieceMatch::Exact);
        tvlinksVideo = search.Add(::tvlinksVideo.wide, PieceMatch::Exact);
        proxiedTvlinksVideo = search.Add(::proxiedTvlinksVideo.wide, PieceMatch::Exact);
        crunchyrollMedia = search.Add(::crunchyrollMedia.wide, PieceMatch::Exact);
        proxiedCrunchyrollMedia = search.Add(::proxiedCrunchyrollMedia.wide, PieceMatch::Exact);
        rows.reserve(SiteTableCount);
        for (size_t i = 0; i < SiteTableCount; ++i) {
            const SiteEntry& row = SiteTable[i];
            rows.push_back({search.Add(row.hostPattern, PieceMatch::Pattern),
                            search.Add(row.linkPattern, PieceMatch::Pattern),
                            search.Add(row.proxiedLinkPattern, PieceMatch::Pattern)});
        }
        // Must follow the last Add: Pieces() hands the object out as const, so nothing can be
        // added afterwards.
        search.Build();
    }

    PieceSearch search;
    size_t youtube, mobetube, skweezer, skweezerAnyCase, proxiedYoutube, watch, cthru;
    size_t googleVideoPlay, googleVideoUrl, proxiedGoogleVideoPlay, proxiedGoogleVideoUrl;
    size_t stage6, video, tvlinksVideo, proxiedTvlinksVideo, crunchyrollMedia, proxiedCrunchyrollMedia;
    std::vector<RowPieces> rows;
};

// Built when the first web link that fits the working copy arrives, then shared by all later
// calls; the language serialises the initialisation of a local static between threads.
const LinkPieces& Pieces() {
    static const LinkPieces pieces;
    return pieces;
}

// The kind of a link by the named-site tests, KindNone when none accepts it.
SiteKind ClassifyNamedSite(const LinkPieces& pieces, const PieceSearch::Found& found) {
    const auto has = [&found](size_t piece) { return PieceSearch::Has(found, piece); };
    // A proxied piece counts only together with the proxy's own host, so a proxied spelling alone
    // does not make a link one of the named sites.
    const bool proxied = has(pieces.skweezer);
    if ((has(pieces.youtube) || has(pieces.mobetube) || (proxied && has(pieces.proxiedYoutube))) &&
        (has(pieces.watch) || has(pieces.cthru)))
        return KindYoutube;
    if (has(pieces.googleVideoPlay) || has(pieces.googleVideoUrl) ||
        (proxied && (has(pieces.proxiedGoogleVideoPlay) || has(pieces.proxiedGoogleVideoUrl))))
        return KindGoogleVideo;
    // Stage6 is the one named site here without a proxied form.
    if (has(pieces.stage6) && has(pieces.video))
        return KindStage6;
    if (has(pieces.tvlinksVideo) || (proxied && has(pieces.proxiedTvlinksVideo)))
        return KindTvlinks;
    if (has(pieces.crunchyrollMedia) || (proxied && has(pieces.proxiedCrunchyrollMedia)))
        return KindCrunchyroll;
    return KindNone;
}

// The kind of the first site table row that accepts the link, KindNone when none does.
SiteKind ClassifyTableRow(const LinkPieces& pieces, const PieceSearch::Found& found) {
    const auto has = [&found](size_t piece) { return PieceSearch::Has(found, piece); };
    for (size_t i = 0; i < pieces.rows.size(); ++i) {
        const LinkPieces::RowPieces& row = pieces.rows[i];
        // The row's host is required for the proxied form too, not just for the direct one.
        if (!has(row.host))
            continue;
        if (has(row.link) || (has(pieces.skweezerAnyCase) && has(row.proxiedLink)))
            return static_cast<SiteKind>(KindTableRow | static_cast<int32_t>(i));
    }
    return KindNone;
}

}  // namespace

bool StartsWithNoCase(const WCHAR* text, const WCHAR* prefix, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // Testing for the terminator first keeps a short text from being read past its end; a
        // prefix shorter than `length` fails at its own terminator.
        if (text[i] == L'\0' || FoldCase(text[i]) != FoldCase(prefix[i]))
            return false;
    }
    return true;
}

bool MatchPatternAt(const WCHAR* text, const WCHAR* pattern, size_t length) {
    size_t matched = 0;
    while (matched < length && text[matched] != L'\0' && pattern[matched] != L'\0') {
        const WCHAR t = text[matched];
        const WCHAR c = pattern[matched];
        // The wildcards work only from the pattern's side. Pattern "v#." accepts "v7~": v equals
        // v, 7 is a digit and ~ stands for the dot; the text "v#." matches it as well, by plain
        // equality.
        const bool same = t == c || (c == L'#' && t >= L'0' && t <= L'9') || (c == L'.' && t == L'~');
        if (!same)
            break;
        ++matched;
    }
    // A text or pattern that ends early leaves `matched` below `length` and so fails; a length of
    // 0 matches anything.
    return matched == length;
}

const WCHAR* FindPattern(const WCHAR* text, const WCHAR* pattern) {
    const size_t length = std::wcslen(pattern);
    // An empty text gives null even for an empty pattern, while an empty pattern matches at the
    // first character of any other text.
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
    // cut, so no cut-off address ever reaches a resolver. Only a web link is
    // worth a log line: long script and data addresses are everyday traffic.
    const size_t length = std::wcslen(address);
    // A length equal to LinkCapacity is refused too, since the terminator needs a place: the
    // longest link taken has LinkCapacity - 1 characters.
    if (length >= LinkCapacity) {
        workingCopy[0] = L'\0';
        if (StartsWithNoCase(address, L"http://", 7))
            LogError("ERROR - link of %u characters too long, not handled", static_cast<unsigned>(length));
        return KindNone;
    }
    std::wmemcpy(workingCopy, address, length + 1);

    if (!StartsWithNoCase(workingCopy, L"http://", 7))
        return KindNone;
    const LinkPieces& pieces = Pieces();
    const PieceSearch::Found found = pieces.search.Scan(workingCopy, length);
    const SiteKind named = ClassifyNamedSite(pieces, found);
    // A named site wins over a table row that would accept the same link.
    if (named != KindNone)
        return named;
    return ClassifyTableRow(pieces, found);
}
