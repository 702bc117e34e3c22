// Stage6: the DivX files, one folder per video number.
#include "site_pages.h"

#include "sites/site_hosts.h"

namespace ombrix::sim {
namespace {

// "/NUMBER/.divx": the clip.
Reply DivxFile(const std::string& target) {
    const std::string tail = "/.divx";
    if (target.size() <= tail.size() + 1 || target.compare(target.size() - tail.size(), tail.size(), tail) != 0)
        return Reply::NotFound();
    return Reply::Stream();
}

void AddStage6Pages(Routes& routes) {
    routes.add(SiteHosts::stage6VideoHost.narrow, "/", DivxFile);
}

const PagesRegistrar registrar(AddStage6Pages);

}  // namespace
}  // namespace ombrix::sim
