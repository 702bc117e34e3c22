// Crunchyroll: media pages whose player gets an escaped link in its
// flashvars, and that link's redirect to the media host.
//
// Media ids that change the story:
//   whole     the player link is a whole escaped address, scheme and host included
//   noplayer  the media page has no flashvars
//   gone      the player link answers 404
#include "site_pages.h"

#include "sites/site_hosts.h"

namespace ombrix::sim {
namespace {

const std::string kWebHost = SiteHosts::crunchyrollWebHost.narrow;
const std::string kMediaHost = "media.crunchyroll.com";

Reply MediaPage(const std::string& target) {
    const std::string id = QueryValue(target, "id");
    std::string flashvars = "flashvars:'file=%2Fgetitem%3Fih%3D" + id + "%26videoid%3D" + id + "',";
    if (id == "whole")
        flashvars = "flashvars:'file=http%3A%2F%2F" + kWebHost + "%2Fgetitem%3Fih%3Dwhole',";
    if (id == "noplayer")
        flashvars = "";
    return Reply::Html("<html><head><title>Crunchyroll - Episode " + id +
                       "</title></head>\n<body>\n<div id=\"showmedia_video\">\n<script type=\"text/javascript\">\n"
                       "swfobject.embedSWF('/flash/player.swf', 'player', '640', '360', '9', {" + flashvars +
                       "width:640});\n</script>\n</div>\n</body></html>\n");
}

// The player link, relative or as a whole address: a redirect to the media host.
Reply PlayerLink(const std::string& target) {
    const std::string id = QueryValue(target, "ih");
    if (id == "gone")
        return Reply::NotFound();
    return Reply::Redirect(302, "http://" + kMediaHost + "/flv/" + id + ".flv?st=77af");
}

void AddCrunchyrollPages(Routes& routes) {
    routes.add(kWebHost, "/showmedia?", MediaPage);
    routes.add(kWebHost, "/getitem?", PlayerLink);
    routes.add(kWebHost, "http://" + kWebHost + "/getitem?", PlayerLink);
    routes.addStreamHost(kMediaHost);
}

const PagesRegistrar registrar(AddCrunchyrollPages);

}  // namespace
}  // namespace ombrix::sim
