// The host names and domain words of every video service and proxy, in one
// place. Each is one ASCII text held both as narrow and as wide text, and
// texts built from them (patterns, markers, address heads) are composed at
// compile time, so a host is never typed twice.
#pragma once
#include <ce/windef.h>

#include <cstddef>

// A compile-time ASCII text with its narrow and wide forms; N counts the terminator.
template <size_t N>
struct SiteText {
    static constexpr size_t length = N - 1;
    char narrow[N] = {};
    WCHAR wide[N] = {};

    constexpr SiteText() = default;
    consteval SiteText(const char (&text)[N]) {
        for (size_t i = 0; i < N; ++i) {
            if (static_cast<unsigned char>(text[i]) > 0x7F)
                NonAsciiSiteText();
            narrow[i] = text[i];
            wide[i] = static_cast<WCHAR>(text[i]);
        }
    }

private:
    // Not constexpr on purpose: calling it makes a non-ASCII site text a compile error.
    static void NonAsciiSiteText() {}
};

// Joins two site texts into one.
template <size_t A, size_t B>
consteval SiteText<A + B - 1> operator+(const SiteText<A>& left, const SiteText<B>& right) {
    SiteText<A + B - 1> joined;
    for (size_t i = 0; i < A - 1; ++i) {
        joined.narrow[i] = left.narrow[i];
        joined.wide[i] = left.wide[i];
    }
    for (size_t i = 0; i < B; ++i) {
        joined.narrow[A - 1 + i] = right.narrow[i];
        joined.wide[A - 1 + i] = right.wide[i];
    }
    return joined;
}

template <size_t A, size_t B>
consteval SiteText<A + B - 1> operator+(const SiteText<A>& left, const char (&right)[B]) {
    return left + SiteText<B>(right);
}

template <size_t A, size_t B>
consteval SiteText<A + B - 1> operator+(const char (&left)[A], const SiteText<B>& right) {
    return SiteText<A>(left) + right;
}

// The form a text takes inside a transcoder link: every "." written as "~".
template <size_t N>
consteval SiteText<N> ProxiedForm(const SiteText<N>& text) {
    SiteText<N> proxied = text;
    for (size_t i = 0; i < N; ++i) {
        if (proxied.narrow[i] == '.') {
            proxied.narrow[i] = '~';
            proxied.wide[i] = L'~';
        }
    }
    return proxied;
}

// The transcoder form of a link pattern: only the dots of its host part,
// before the first "/", become "~"; a pattern without a host part stays as is.
template <size_t N>
consteval SiteText<N> ProxiedLinkForm(const SiteText<N>& pattern) {
    SiteText<N> proxied = pattern;
    for (size_t i = 0; i < N && proxied.narrow[i] != '/'; ++i) {
        if (proxied.narrow[i] == '.') {
            proxied.narrow[i] = '~';
            proxied.wide[i] = L'~';
        }
    }
    return proxied;
}

// The host settings. A domain word is matched as a substring of a host or a
// link; a host is a bare host name that the code connects to or writes into
// an address. Where a service has both, the host contains the domain word.
namespace SiteHosts {
inline constexpr SiteText youtubeDomain{"youtube.com"};
inline constexpr SiteText youtubeWebHost{"www.youtube.com"};
inline constexpr SiteText mobetubeDomain{"mobetube.com"};
inline constexpr SiteText googleDomain{"google.com"};
inline constexpr SiteText googleVideoHost{"video.google.com"};
inline constexpr SiteText crunchyrollDomain{"crunchyroll.com"};
inline constexpr SiteText crunchyrollWebHost{"www.crunchyroll.com"};
inline constexpr SiteText divxDomain{"divx.com"};
inline constexpr SiteText divxWord{"divx"};
inline constexpr SiteText stage6WebHost{"stage6.divx.com"};
inline constexpr SiteText stage6VideoHost{"video.stage6.divx.com"};
inline constexpr SiteText tvlinksWebHost{"www.tv-links.co.uk"};
inline constexpr SiteText dailymotionDomain{"dailymotion.com"};
inline constexpr SiteText megavideoDomain{"megavideo.com"};
inline constexpr SiteText megavideoWebHost{"www.megavideo.com"};
inline constexpr SiteText tudouDomain{"tudou.com"};
inline constexpr SiteText tudouWebHost{"www.tudou.com"};
inline constexpr SiteText veohDomain{"veoh.com"};
inline constexpr SiteText veohWebHost{"www.veoh.com"};
inline constexpr SiteText youkuDomain{"youku.com"};
inline constexpr SiteText youkuVideoHost{"v.youku.com"};
inline constexpr SiteText youkuFileHost{"f.youku.com"};
inline constexpr SiteText gubaDomain{"guba.com"};
inline constexpr SiteText gubaWebHost{"www.guba.com"};
inline constexpr SiteText gubaDownloadHost{"free.guba.com"};
inline constexpr SiteText cdnHostWord{"akamai"};
inline constexpr SiteText skweezerHost{"www.skweezer.net"};
inline constexpr SiteText mlvbHost{"mlvb.net"};
inline constexpr SiteText videovatDomain{"videovat.com"};
inline constexpr SiteText kewegoDomain{"kewego.com"};
inline constexpr SiteText divxtubeDomain{"divxtube.com"};
inline constexpr SiteText eskimotubeDomain{"eskimotube.com"};
inline constexpr SiteText clearclipsDomain{"clearclips.com"};
inline constexpr SiteText clearclipsWebHost{"www.clearclips.com"};
inline constexpr SiteText stage6pornDomain{"stage6porn.com"};
inline constexpr SiteText hardcoreporntubeDomain{"hardcoreporntube.com"};
}  // namespace SiteHosts
