// tv-links is a directory: its pages embed a player or a link of another
// service. The embedded link's redirects are followed, and the target's rule
// gives either a stream to play here or a page link that goes back, through
// the callback the resolver is given, as a request of that service's kind.
#include "diag/alloc_retry.h"
#include "diag/diag_log.h"
#include "sites/derive_ptype.h"
#include "sites/resolvers.h"
#include "sites/site_hosts.h"
#include "sites/tvlinks_redirect.h"
#include "sites/url_helpers.h"
#include "web/cm_getscan.h"
#include "web/cm_resolve.h"

#include <ce/windows.h>

namespace {

// One way a page embeds its link: behind `first` (and then `second`), up to `closingQuote`.
struct EmbedForm {
    const char* first;
    const char* second;
    const char* closingQuote;
};

// Tried in this order; the first form found wins.
constexpr EmbedForm kEmbedForms[] = {
    {"videoFile: '", nullptr, "'"},
    {R"(<param name="src")", R"(value=")", R"(")"},
    {"<embed", R"(src=")", R"(")"},
    {"<iframe", R"(src=")", R"(")"},
};

// A new copy of the link the page embeds, or null.
char* FindEmbeddedLink(const char* page) {
    for (const EmbedForm& form : kEmbedForms) {
        if (const char* start = FindAfter(page, form.first, form.second))
            return ExtractBetween(start, nullptr, form.closingQuote, 1);
    }
    return nullptr;
}

}  // namespace

// Resolves a tv-links page through the link it embeds.
void ResolveTvlinks(LPCWSTR link, WCHAR* result, MenuChoice choice, LoadPageLink loadPage) {
    LogTrace("tvlinks: url = <%S>", link);
    // Without a path this only brings the network up and gives no page.
    HeapPtr<WCHAR> pagePath(LinkPathW(link));
    HeapPtr<char> page(CMGetscan(SiteHosts::tvlinksWebHost.wide, pagePath.get(), "<html>", nullptr));
    if (!page) {
        LogError("ERROR - could not find html code");
        return;
    }
    HeapPtr<char> embedded(FindEmbeddedLink(page.get()));
    if (!embedded) {
        LogError("ERROR - could not find embedded link");
        return;
    }
    HeapPtr<WCHAR> server(LinkServer(embedded.get()));
    HeapPtr<WCHAR> path(LinkPath(embedded.get()));
    if (!server || !path) {
        LogError("ERROR - bad link2");
        return;
    }
    const ResolvedLink resolved = CMResolve(server.get(), path.get());
    if (!resolved) {
        LogError("ERROR - could not resolve video link");
        return;
    }

    char* directAddress = nullptr;
    WCHAR* otherPage = nullptr;
    if (!TvlinksRedirect(resolved.server.get(), resolved.path.get(), &directAddress, &otherPage)) {
        LogError("ERROR - redirect failed");
        return;
    }
    HeapPtr<char> direct(directAddress);
    HeapPtr<WCHAR> pageLink(otherPage);
    if (direct) {
        // Unlike the other sites, a playlist that may hold nothing is not played.
        DeliverStream(direct.get(), result, choice, {.site = "tvlinks"}, PlayWhen::PlaylistWritten);
        return;
    }
    const SiteKind kind = DerivePtype(pageLink.get());
    if (kind == KindNone) {
        LogError("ERROR - Ptype could not be derived");
        return;
    }
    // A nested request on this thread; the other site's resolver fills the same result buffer.
    loadPage(kind, pageLink.get(), result, choice);
}
