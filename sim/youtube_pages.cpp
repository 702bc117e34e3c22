// YouTube: watch pages with the player arguments, click-through links that
// redirect to a watch page on a regional host, and get_video, which
// redirects to a cache host. Both hosts serve watch pages and get_video.
//
// Video ids that change the story:
//   noargs     the watch page has no player arguments
//   openquote  the video id in the arguments lacks its closing quote
//   host       a "host:'...'" key stands before the token
//   gone       get_video answers 404
#include "site_pages.h"

#include "sites/site_hosts.h"

namespace ombrix::sim {
namespace {

const std::string kWebHost = SiteHosts::youtubeWebHost.narrow;
const std::string kRegionalHost = std::string("uk.") + SiteHosts::youtubeDomain.narrow;
const std::string kCacheHost = "v7.cache.youtube.com";
const std::string kToken = "OEgsToPDskJd1ZA";

// The player arguments of the watch page of `id`.
std::string PlayerArguments(const std::string& id) {
    if (id == "openquote")
        return "{hl:'en',t:'" + kToken + "',video_id:'openquote}";
    if (id == "host")
        return "{host:'decoy',video_id:'host',t:'" + kToken + "',sk:'wNjFEr3Ci2c'}";
    return "{hl:'en',video_id:'" + id + "',l:'183',t:'" + kToken + "',sk:'wNjFEr3Ci2c'}";
}

Reply WatchPage(const std::string& target) {
    const std::string id = QueryValue(target, "v");
    std::string page =
        "<html><head><title>YouTube - Broadcast Yourself.</title></head>\n"
        "<body><div id=\"watch-player-div\" class=\"flash-player\">\n"
        "<script type=\"text/javascript\">\n";
    if (id != "noargs")
        page += "\tvar swfArgs = " + PlayerArguments(id) + ";\n";
    page += "\tvar watchIsPlayingEmbed = false;\n</script></div>\n"
            "<div id=\"watch-comments\">No comments yet.</div></body></html>\n";
    return Reply::Html(page);
}

Reply ClickThrough(const std::string& target) {
    return Reply::Redirect(302, "http://" + kRegionalHost + "/watch?v=" + QueryValue(target, "v"));
}

Reply GetVideo(const std::string& target) {
    const std::string id = QueryValue(target, "video_id");
    if (id == "gone" || QueryValue(target, "t").empty())
        return Reply::NotFound();
    return Reply::Redirect(303, "http://" + kCacheHost + "/get_video?video_id=" + id);
}

void AddYoutubePages(Routes& routes) {
    for (const std::string& host : {kWebHost, kRegionalHost}) {
        routes.add(host, "/watch?", WatchPage);
        routes.add(host, "/get_video?", GetVideo);
    }
    routes.add(kWebHost, "/cthru?", ClickThrough);
    routes.addStreamHost(kCacheHost);
}

const PagesRegistrar registrar(AddYoutubePages);

}  // namespace
}  // namespace ombrix::sim
