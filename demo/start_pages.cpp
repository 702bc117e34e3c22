// The demo's own start page: an ordinary page, no video service, that lists
// every demo link, so a person browsing the demo device by hand has
// something to tap.
#include "demo_links.h"
#include "site_pages.h"

namespace ombrix::sim {
namespace {

Reply StartPage(const std::string& target) {
    // Only the page itself: any other path of the start host is not there.
    if (target != "/" && target.rfind("/?", 0) != 0 && target != "/index.html")
        return Reply::NotFound();
    std::string page =
        "<html><head><title>Ombrix demo</title></head>\n<body>\n<h1>Video pages of the demo</h1>\n<ul>\n";
    for (const demo::DemoLink& link : demo::DemoLinks()) {
        if (link.action == demo::DemoAction::Page)
            continue;
        page += "<li><a href=\"" + std::string(link.link) + "\">" + std::string(link.site) + "</a></li>\n";
    }
    page += "</ul>\n</body></html>\n";
    return Reply::Html(page);
}

void AddStartPages(Routes& routes) {
    routes.add("www.ombrix-demo.test", "/", StartPage);
}

const PagesRegistrar registrar(AddStartPages);

}  // namespace
}  // namespace ombrix::sim
