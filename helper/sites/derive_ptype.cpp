// The site of a page link, by plain tests for the named sites and the
// table's patterns for the rest, first match winning.
#include "sites/derive_ptype.h"

#include "sites/site_hosts.h"
#include "sites/site_table.h"

#include <cwchar>

namespace {

// A named site: the link holds its host or domain word and its page marker.
struct NamedSite {
    LPCWSTR host;
    LPCWSTR marker;
    SiteKind kind;
};

constexpr NamedSite kNamedSites[] = {
    {SiteHosts::googleVideoHost.wide, L"/videoplay?docid=", KindGoogleVideo},
    {SiteHosts::youtubeDomain.wide, L"/watch?v=", KindYoutube},
    {SiteHosts::stage6WebHost.wide, L"/video/", KindStage6},
    {SiteHosts::crunchyrollDomain.wide, L"/showmedia?id=", KindCrunchyroll},
};

}  // namespace

SiteKind DerivePtype(LPCWSTR link) {
    for (const NamedSite& site : kNamedSites) {
        if (std::wcsstr(link, site.host) && std::wcsstr(link, site.marker))
            return site.kind;
    }
    for (size_t i = 0; i < SiteTableCount; ++i) {
        if (FindPattern(link, SiteTable[i].hostPattern) && FindPattern(link, SiteTable[i].linkPattern))
            return static_cast<SiteKind>(KindTableRow | static_cast<int32_t>(i));
    }
    return KindNone;
}
