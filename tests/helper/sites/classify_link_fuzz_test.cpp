// The classifier finds all its pieces in one pass; the straightforward form
// below, one search of the link per test, is kept as the reference it must
// agree with on every link: random ones and mutations of real ones.
#include "sites/classify_link.h"
#include "sites/site_hosts.h"
#include "sites/site_table.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <cwchar>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace SiteHosts;

// ProxiedForm is applied to the host alone and the path is joined on afterwards, because a
// transcoded link writes the dots of its host as "~" and leaves the rest as it was.
constexpr auto proxiedYoutubeDomain = ProxiedForm(youtubeDomain);
constexpr auto googleVideoPlay = googleVideoHost + "/videoplay?docid=";
constexpr auto googleVideoUrl = googleVideoHost + "/url?docid=";
constexpr auto proxiedGoogleVideoPlay = ProxiedForm(googleVideoHost) + "/videoplay?docid=";
constexpr auto proxiedGoogleVideoUrl = ProxiedForm(googleVideoHost) + "/url?docid=";
constexpr auto tvlinksVideo = tvlinksWebHost + "/video/";
constexpr auto proxiedTvlinksVideo = ProxiedForm(tvlinksWebHost) + "/video/";
constexpr auto crunchyrollMedia = crunchyrollDomain + "/showmedia?id=";
constexpr auto proxiedCrunchyrollMedia = ProxiedForm(crunchyrollDomain) + "/showmedia?id=";

bool Contains(const WCHAR* text, const WCHAR* needle) {
    return std::wcsstr(text, needle) != nullptr;
}

// The order of the tests is part of the answer: a link that passes two of them gets the kind of
// the earlier one. The transcoded needles count only when the transcoder's own host is in the link
// too, in exactly the case of skweezerHost.
SiteKind ReferenceNamedSite(const WCHAR* link) {
    const bool proxied = Contains(link, skweezerHost.wide);
    if ((Contains(link, youtubeDomain.wide) || Contains(link, mobetubeDomain.wide) ||
         (proxied && Contains(link, proxiedYoutubeDomain.wide))) &&
        (Contains(link, L"/watch?v=") || Contains(link, L"/cthru?")))
        return KindYoutube;
    if (Contains(link, googleVideoPlay.wide) || Contains(link, googleVideoUrl.wide) ||
        (proxied && (Contains(link, proxiedGoogleVideoPlay.wide) || Contains(link, proxiedGoogleVideoUrl.wide))))
        return KindGoogleVideo;
    // These are two separate searches, so the path may stand anywhere in the link, even in its
    // query. No transcoded form is tried for this site.
    if (Contains(link, stage6WebHost.wide) && Contains(link, L"/video/"))
        return KindStage6;
    if (Contains(link, tvlinksVideo.wide) || (proxied && Contains(link, proxiedTvlinksVideo.wide)))
        return KindTvlinks;
    if (Contains(link, crunchyrollMedia.wide) || (proxied && Contains(link, proxiedCrunchyrollMedia.wide)))
        return KindCrunchyroll;
    return KindNone;
}

// The first row that matches by host and by link pattern wins. A row that matches by host only
// does not end the search, as a later row may share the host and want another path. The
// transcoder's host is looked for without regard to case here, unlike in ReferenceNamedSite.
SiteKind ReferenceTableRow(const WCHAR* link) {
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

// LinkCapacity leaves room for the terminating null, so a link of exactly that many characters is
// already refused. The table is asked only when no named site claims the link.
SiteKind ReferenceClassify(const std::wstring& link) {
    if (link.size() >= LinkCapacity || !StartsWithNoCase(link.c_str(), L"http://", 7))
        return KindNone;
    const SiteKind named = ReferenceNamedSite(link.c_str());
    return named != KindNone ? named : ReferenceTableRow(link.c_str());
}

// Links made of the pieces the tests look for, the characters their
// comparisons treat specially, and their near misses.
class LinkMaker {
public:
    // The fixed seed repeats the same links on every run with the same standard library, so a
    // reported link number can be found again.
    LinkMaker() : random_(20071) {
        for (const WCHAR* piece : {youtubeDomain.wide, mobetubeDomain.wide, skweezerHost.wide,
                                   proxiedYoutubeDomain.wide, L"/watch?v=", L"/cthru?", googleVideoPlay.wide,
                                   googleVideoUrl.wide, proxiedGoogleVideoPlay.wide, proxiedGoogleVideoUrl.wide,
                                   stage6WebHost.wide, L"/video/", tvlinksVideo.wide, proxiedTvlinksVideo.wide,
                                   crunchyrollMedia.wide, proxiedCrunchyrollMedia.wide, L"/s.aspx/-/"})
            pieces_.emplace_back(piece);
        for (size_t i = 0; i < SiteTableCount; ++i) {
            pieces_.emplace_back(SiteTable[i].hostPattern);
            pieces_.emplace_back(SiteTable[i].linkPattern);
            pieces_.emplace_back(SiteTable[i].proxiedLinkPattern);
        }
    }

    std::wstring Link() {
        static const std::wstring schemes[] = {L"http://", L"HTTP://", L"Http://", L"https://", L"http:/", L""};
        // Three links in four take the plain scheme outright, the rest draw from all six. The last
        // three spellings fail the scheme test unless the next piece completes them, as "http:/"
        // followed by "/watch?v=" does.
        std::wstring link = schemes[Pick(8) < 6 ? 0 : Pick(6)];
        if (Pick(3) == 0)  // through the transcoder, its host in any case
            link += Scrambled(skweezerHost.wide) + L"/s.aspx/-/";
        const size_t count = Pick(7);
        for (size_t i = 0; i < count; ++i)
            link += Pick(4) == 0 ? Noise(1 + Pick(12)) : Mutated(pieces_[Pick(pieces_.size())]);
        // The bound is drawn anew on each turn, from 40 below the capacity to 39 above it, so the
        // finished links fall on both sides of the limit.
        if (Pick(20) == 0)  // long ones, around the capacity
            while (link.size() < LinkCapacity - 40 + Pick(80))
                link += Pick(3) == 0 ? Noise(1 + Pick(30)) : Mutated(pieces_[Pick(pieces_.size())]);
        return link;
    }

private:
    // The distribution includes both of its ends, hence the - 1. A count of zero would wrap
    // around, so callers must pass at least one.
    size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

    WCHAR Character() {
        // "/" and ":" are the direct neighbours of "0" and "9", which catches a digit test that is
        // off by one. The last two characters lie outside ASCII.
        static const std::wstring special = L"#.~/?=-_:09AZaz6W\u00e9\u4e2d";
        return Pick(3) == 0 ? static_cast<WCHAR>(L' ' + Pick(95)) : special[Pick(special.size())];
    }

    std::wstring Noise(size_t length) {
        std::wstring noise;
        for (size_t i = 0; i < length; ++i)
            noise += Character();
        return noise;
    }

    // Half of the calls keep the text unchanged, since a named site needs the transcoder's host in
    // its exact case while a table row accepts any case.
    std::wstring Scrambled(std::wstring text) {
        if (Pick(2) == 0)
            return text;
        for (WCHAR& c : text)
            c = static_cast<WCHAR>(Pick(2) == 0 ? std::towupper(c) : c);
        return text;
    }

    std::wstring Mutated(std::wstring piece) {
        for (WCHAR& c : piece) {
            if (c == L'#' && Pick(4) != 0)
                c = static_cast<WCHAR>(L'0' + Pick(10));
        }
        const size_t edits = Pick(3) == 0 ? 1 + Pick(3) : 0;
        // An erase or a cut at position 0 can empty the piece, and Pick must not be given a size
        // of zero.
        for (size_t e = 0; e < edits && !piece.empty(); ++e) {
            const size_t at = Pick(piece.size());
            switch (Pick(6)) {
            case 0: piece[at] = static_cast<WCHAR>(std::towupper(piece[at])); break;
            case 1: piece[at] = piece[at] == L'.' ? L'~' : piece[at] == L'~' ? L'.' : Character(); break;
            case 2: piece.erase(at, 1); break;
            case 3: piece.insert(at, 1, Character()); break;
            case 4: piece.resize(at); break;
            default: piece[at] = static_cast<WCHAR>(L'0' + Pick(10)); break;
            }
        }
        return piece;
    }

    std::mt19937 random_;
    std::vector<std::wstring> pieces_;
};

TEST(ClassifyLinkFuzz, AgreesWithOneSearchPerTest) {
    LinkMaker maker;
    std::vector<WCHAR> workingCopy(LinkCapacity);
    // Agreement would prove little if the links reached only a few answers, so the distinct ones
    // are collected. The 6 expected below is the five named kinds and KindNone; another named kind
    // has to raise it.
    std::set<SiteKind> answers;
    for (int i = 0; i < 100000; ++i) {
        const std::wstring link = maker.Link();
        const SiteKind kind = ClassifyLink(link.c_str(), workingCopy.data());
        ASSERT_EQ(kind, ReferenceClassify(link)) << "link number " << i << ": " << link;
        answers.insert(kind);
    }
    // The links reach every answer: each named site, each row and none.
    EXPECT_EQ(answers.size(), 6 + SiteTableCount);
}

}  // namespace
