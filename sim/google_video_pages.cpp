// Google Video: the video files, named by their document id twice.
#include "site_pages.h"

#include "sites/site_hosts.h"

namespace ombrix::sim {
namespace {

// "/videofile/ID.flv?docid=ID&itag=5": the clip when both ids agree.
Reply VideoFile(const std::string& target) {
    const std::string head = "/videofile/";
    const size_t flv = target.find(".flv?");
    if (flv == std::string::npos || target.substr(head.size(), flv - head.size()) != QueryValue(target, "docid"))
        return Reply::NotFound();
    return Reply::Stream();
}

void AddGoogleVideoPages(Routes& routes) {
    routes.add(SiteHosts::googleVideoHost.narrow, "/videofile/", VideoFile);
}

const PagesRegistrar registrar(AddGoogleVideoPages);

}  // namespace
}  // namespace ombrix::sim
