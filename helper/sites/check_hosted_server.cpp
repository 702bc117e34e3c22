// The servers a video found elsewhere may be played from: the named sites,
// the table's services, bare numeric addresses and the delivery network.
#include "sites/check_hosted_server.h"

#include "diag/alloc_retry.h"
#include "diag/heap_text.h"
#include "diag/show_message.h"
#include "sites/classify_link.h"
#include "sites/site_hosts.h"
#include "sites/site_table.h"
#include "sites/url_helpers.h"

#include <cstring>

namespace {

// The domain words of the sites with resolvers of their own, in the order they are tried.
constexpr LPCWSTR kNamedDomains[] = {
    SiteHosts::youtubeDomain.wide,
    SiteHosts::googleDomain.wide,
    SiteHosts::crunchyrollDomain.wide,
    SiteHosts::divxDomain.wide,
};

// True when the first of the accepting tests that holds is found.
bool IsAcceptedHost(LPCWSTR host, const char* narrowHost) {
    for (LPCWSTR domain : kNamedDomains) {
        if (FindPattern(host, domain))
            return true;
    }
    for (size_t i = 0; i < SiteTableCount; ++i) {
        if (FindPattern(host, SiteTable[i].hostPattern))
            return true;
    }
    if (IsNumericHost(narrowHost))
        return true;
    return FindPattern(host, SiteHosts::cdnHostWord.wide) != nullptr;
}

}  // namespace

// Shows the unsupported-server box unless the source's host is accepted.
void CheckHostedServer(LPCWSTR source) {
    HeapPtr<char> escaped(NarrowText(source));
    HeapPtr<char> unescaped(UrlUnescape(escaped.get()));
    escaped.reset();

    const char* start = unescaped.get();
    if (const char* scheme = std::strstr(start, "http://"))
        start = scheme + 7;
    const char* slash = std::strchr(start, '/');
    const size_t length = slash ? static_cast<size_t>(slash - start) : std::strlen(start);
    HeapPtr<char> narrowHost(CopyText(start, length));
    HeapPtr<WCHAR> host(WidenText(start, length));

    if (!IsAcceptedHost(host.get(), narrowHost.get()))
        ShowMessage("Video is hosted on an unsupported server (%S).", host.get());
}
