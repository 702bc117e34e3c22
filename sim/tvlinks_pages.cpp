// tv-links: video pages that embed another service's player or file in one
// of four ways, tv-links' own forwarding links, and the players and files on
// the target services that those embeds name.
//
// Pages, "/video/NAME": the embed form and its target.
//   script     "videoFile: '" to a YouTube player (and an iframe to an unknown site after it)
//   param      <param name="src"> to a Stage6 file, with "videoFile:" in a comment
//   embed      <embed src=...> to a Veoh player
//   iframe     <iframe src=...> to tv-links' forward to a Megavideo player
//   google, dailymotion, tudou, youku, guba, flv    <embed> to that target
//   paramlast  an <embed> to an unknown site, then <param name="src"> to a Stage6 file
//   embedlast  an <iframe> to an unknown site, then <embed src=...> to a clip
//   unclosed   <embed src="... whose closing quote never comes
//   tudouplain, flvmiddle, unknown                  targets no rule supports
//   notoken    a Veoh player without its permalink id
//   badlink    an embed without "http://"
//   deadlink   a forward that answers 404
//   nolink     no embed at all
//   nohtml     a text page without "<html>"
#include "site_pages.h"

#include "sites/site_hosts.h"

#include <map>

namespace ombrix::sim {
namespace {

using namespace SiteHosts;

const std::string kTvlinksHost = tvlinksWebHost.narrow;
const std::string kDivxFileHost = std::string("content.") + divxDomain.narrow;
const std::string kDailymotionHost = std::string("www.") + dailymotionDomain.narrow;
const std::string kDailymotionFiles = std::string("vid.") + dailymotionDomain.narrow;
const std::string kYoukuPlayerHost = std::string("player.") + youkuDomain.narrow;
const std::string kClipHost = "media.clipland.example";
const std::string kUnknownHost = "www.unknown-videos.example";

std::string Embed(const std::string& address) {
    return "<embed src=\"" + address + "\" type=\"application/x-shockwave-flash\" width=\"425\" height=\"350\">";
}

// The player part of each page.
const std::map<std::string, std::string>& Players() {
    static const std::map<std::string, std::string> players = {
        {"script", "<script type=\"text/javascript\">\nplayer.setup({videoFile: 'http://" +
                       std::string(youtubeWebHost.narrow) + "/v/yt123', width: 425});\n</script>\n<iframe src=\"http://" +
                       kUnknownHost + "/player.swf\"></iframe>"},
        {"param", "<!-- videoFile: see below -->\n<object><param name=\"movie\" value=\"/player.swf\"><param "
                  "name=\"src\" value=\"http://" + kDivxFileHost + "/stage6/1234.divx\"></object>"},
        {"embed", Embed("http://" + std::string(veohWebHost.narrow) +
                        "/videodetails2.swf?permalinkId=v12345&id=anonymous")},
        {"iframe", "<iframe src=\"http://" + kTvlinksHost + "/go/megavideo\" frameborder=\"0\"></iframe>"},
        {"google", Embed("http://" + std::string(googleVideoHost.narrow) +
                         "/googleplayer.swf?videoUrl=http%3A%2F%2F" + googleVideoHost.narrow +
                         "%2Fvideoplay%3Fdocid%3D-4242&autoplay=1")},
        {"dailymotion", Embed("http://" + kDailymotionHost + "/swf/x3abc?url=http%3A%2F%2F" + kDailymotionFiles +
                              "%2Fflv%2Fx3abc.flv%3Fkey%3D5a1b")},
        {"tudou", Embed("http://" + std::string(tudouWebHost.narrow) + "/v/tdAbc?resourceId=1")},
        {"youku", Embed("http://" + kYoukuPlayerHost + "/player.php/VideoIDS=XNjU4&embedid=1/v.swf")},
        {"guba", Embed("http://" + std::string(gubaWebHost.narrow) + "/f/root.swf?bid=3000123&isEmbeddedPlayer=1")},
        {"flv", Embed("http://" + kClipHost + "/clips/show.flv")},
        {"paramlast", Embed("http://" + kUnknownHost + "/player.swf?id=2") + "\n<object><param name=\"src\" value=\"http://" +
                          kDivxFileHost + "/stage6/1234.divx\"></object>"},
        {"embedlast", "<iframe src=\"http://" + kUnknownHost + "/player.swf?id=3\"></iframe>\n" +
                          Embed("http://" + kClipHost + "/clips/show.flv")},
        {"tudouplain", Embed("http://" + std::string(tudouWebHost.narrow) + "/player/outside.swf?iid=77")},
        {"flvmiddle", Embed("http://" + kClipHost + "/clips/show.flv/embed")},
        {"unknown", Embed("http://" + kUnknownHost + "/player.swf?id=1")},
        {"notoken", Embed("http://" + std::string(veohWebHost.narrow) + "/videodetails2.swf?id=anonymous")},
        {"badlink", Embed(std::string(youtubeWebHost.narrow) + "/v/yt123")},
        {"deadlink", "<iframe src=\"http://" + kTvlinksHost + "/go/nowhere\"></iframe>"},
        {"nolink", "<p>This video has been removed.</p>"},
    };
    return players;
}

Reply VideoPage(const std::string& target) {
    const std::string name = target.substr(std::string("/video/").size());
    const std::string head = "<!DOCTYPE html>\n<html>\n<head><title>TV Links - " + name +
                             "</title></head>\n<body>\n<div id=\"video\">\n";
    if (name == "nohtml")
        return Reply::Text("text/plain", "This show has moved to the new site.\n");
    if (name == "unclosed")
        return Reply::Html(head + "<embed src=\"http://" + youtubeWebHost.narrow + "/v/yt123");
    const auto player = Players().find(name);
    if (player == Players().end())
        return Reply::NotFound();
    return Reply::Html(head + player->second + "\n</div>\n</body></html>\n");
}

// tv-links' forwarding links.
Reply Forward(const std::string& target) {
    if (target == "/go/megavideo")
        return Reply::Redirect(302, "http://" + std::string(megavideoWebHost.narrow) + "/mv_player.swf?v=mv123&autoplay=1");
    return Reply::NotFound();
}

Reply FlashPlayer(const std::string&) {
    return Reply::Text("application/x-shockwave-flash", "FWS\x09 player");
}

void AddTvlinksPages(Routes& routes) {
    routes.add(kTvlinksHost, "/video/", VideoPage);
    routes.add(kTvlinksHost, "/go/", Forward);
    // The players that the embeds name: each answers, and the rules take it from there.
    routes.add(youtubeWebHost.narrow, "/v/", [](const std::string&) { return Reply::Stream(); });
    routes.add(veohWebHost.narrow, "/videodetails2.swf", FlashPlayer);
    routes.add(megavideoWebHost.narrow, "/mv_player.swf", FlashPlayer);
    routes.add(googleVideoHost.narrow, "/googleplayer.swf", FlashPlayer);
    routes.add(kDailymotionHost, "/swf/", FlashPlayer);
    routes.add(tudouWebHost.narrow, "/v/", FlashPlayer);
    routes.add(tudouWebHost.narrow, "/player/outside.swf", FlashPlayer);
    routes.add(kYoukuPlayerHost, "/player.php/", FlashPlayer);
    routes.add(gubaWebHost.narrow, "/f/root.swf", FlashPlayer);
    routes.add(kUnknownHost, "/", FlashPlayer);
    routes.addStreamHost(kDivxFileHost);
    routes.addStreamHost(kDailymotionFiles);
    routes.addStreamHost(kClipHost);
}

const PagesRegistrar registrar(AddTvlinksPages);

}  // namespace
}  // namespace ombrix::sim
