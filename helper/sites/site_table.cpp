// The rows of the site table. Every host text is composed from SiteHosts;
// markers that hold double quotes are raw strings, character for character.
#include "sites/site_table.h"

#include "sites/decode_megavideo_link.h"
#include "sites/site_hosts.h"

#include <iterator>

namespace {

// A row's link pattern together with its transcoder form.
template <size_t N>
struct LinkPatterns {
    SiteText<N> link;
    // Shares N with `link`, because each "." turns into exactly one "~" and the length stays the
    // same.
    SiteText<N> proxied;
};

// Builds both forms from one pattern, so a row's direct and transcoder patterns cannot drift
// apart. Being consteval, it runs at compile time; the results below are namespace-scope
// constants, so the `.wide` pointers that the table keeps stay valid for the whole run.
template <size_t N>
consteval LinkPatterns<N> MakeLinkPatterns(const SiteText<N>& link) {
    // ProxiedLinkForm stops at the first "/", so dots in the path survive:
    // "divxtube.com/screen.php?No=" becomes "divxtube~com/screen.php?No=".
    return {link, ProxiedLinkForm(link)};
}

using namespace SiteHosts;

// Each "#" stands for one digit, so this row takes links such as "videovat.com/ug12". Rows 0 and 1
// differ only in their link pattern; the markers they scan the page for are the same.
constexpr auto videovatUg = MakeLinkPatterns(videovatDomain + "/ug##");
constexpr auto videovatVideos = MakeLinkPatterns(videovatDomain + "/videos/");
// Row 2 never scans the linked page itself. From "veoh.com/videos/v123?x" it takes the id "v123",
// between "/videos/" and "?", and fetches "/rest/video/v123/details" from the web host; the scan
// markers apply to that answer.
constexpr auto veohVideos = MakeLinkPatterns(veohDomain + "/videos/");
constexpr auto tudouPrograms = MakeLinkPatterns(tudouDomain + "/programs/view/");
constexpr auto youkuShow = MakeLinkPatterns(youkuDomain + "/v_show/");
// Starts with "/", so it has no host part and its transcoder form is identical; the domain is
// checked by the row's hostPattern alone. The explicit SiteText is needed because N cannot be
// deduced from a bare literal here.
constexpr auto dailymotionVideo = MakeLinkPatterns(SiteText("/video/"));
constexpr auto megavideoQuery = MakeLinkPatterns(megavideoDomain + "/?v=");
constexpr auto gubaWatch = MakeLinkPatterns(gubaDomain + "/watch/");
// A row holds a single link pattern, so the two kinds of Kewego page take two rows (8 and 9) with
// the same markers. A change to the markers of one belongs in the other too.
constexpr auto kewegoVideo = MakeLinkPatterns(kewegoDomain + "/video/");
constexpr auto kewegoPlayer = MakeLinkPatterns(kewegoDomain + "/player/");
constexpr auto divxtubeScreen = MakeLinkPatterns(divxtubeDomain + "/screen.php?No=");
// Serves row 11 as host pattern and as link pattern, so the digit behind the slash is required by
// both.
constexpr auto eskimotubeDigit = MakeLinkPatterns(eskimotubeDomain + "/#");
// Row 12 works by id as well: "/viewvideo/77/name" gives "77", and the path fetched is
// "/videoconfigxmlcode/?pg=video_77_no_0".
constexpr auto clearclipsView = MakeLinkPatterns(clearclipsDomain + "/viewvideo/");
constexpr auto stage6pornList = MakeLinkPatterns(stage6pornDomain + "/list.php?movieid=");
constexpr auto hardcoreporntubeView = MakeLinkPatterns(hardcoreporntubeDomain + "/view/");

// Head of the address that row 4 builds. If the page holds "sendVideoLink('a','b')", the scan
// finds "a','b", trimMarker cuts it to "b", and this head goes in front; the redirects of the
// result are then followed.
constexpr auto youkuFilePrefix = "http://" + youkuFileHost + "/player/getFlvPath/fileid/";
// One marker list of three alternatives separated by "|", the last without a trailing bar. Row 7's
// scanPostfix lists three quotes to go with them, so adding or removing a download form means
// changing both lists.
constexpr auto gubaDownloads = "@http://" + gubaDownloadHost + "/download/psp/|" +
                               "@http://" + gubaDownloadHost + "/download/mpeg4/|" +
                               "@http://" + gubaDownloadHost + "/download/original/";
// Used twice by row 14: as the marker before the file name and, since the found name comes without
// it, as the linkPrefix that restores the full address.
constexpr auto hardcoreporntubeFiles = "http://" + hardcoreporntubeDomain + "/flvideo/";

// Ends with the opening quote of `src`, so the text found behind it starts at the address itself
// and `quote` closes it.
constexpr char divxEmbed[] = R"(<embed type="video/divx" src=")";
constexpr char quote[] = R"(")";

}  // namespace

// The row index is part of the SiteKind given to ResolveTableSite, so the numbers in the row
// comments must follow the real order. Designated initializers have to keep the field order of
// SiteEntry, and a field left out stays null or 0, which means "absent". The extern declaration in
// site_table.h gives this constexpr array external linkage; without that include it would be
// private to this file.
constexpr SiteEntry SiteTable[] = {
    {   // 0: VideoVat, "/ug" and two digits
        .siteName = videovatDomain.narrow,
        .hostPattern = videovatDomain.wide,
        .linkPattern = videovatUg.link.wide,
        .proxiedLinkPattern = videovatUg.proxied.wide,
        .scanPrefix = R"(downloadURL" href=")",
        .scanPostfix = R"(">)",
        .saveAllowed = 1,
    },
    {   // 1: VideoVat, other video pages
        .siteName = videovatDomain.narrow,
        .hostPattern = videovatDomain.wide,
        .linkPattern = videovatVideos.link.wide,
        .proxiedLinkPattern = videovatVideos.proxied.wide,
        .scanPrefix = R"(downloadURL" href=")",
        .scanPostfix = R"(">)",
        .saveAllowed = 1,
    },
    {   // 2: Veoh, page fetched by video id
        .siteName = veohDomain.narrow,
        .hostPattern = veohDomain.wide,
        .linkPattern = veohVideos.link.wide,
        .proxiedLinkPattern = veohVideos.proxied.wide,
        .idPrefix = "/videos/",
        .idPostfix = "?",
        .fetchHost = veohWebHost.wide,
        .fetchPathHead = "/rest/video/",
        .fetchPathTail = "/details",
        .scanPrefix = R"(fullPreviewHashLowPath=")",
        .scanPostfix = quote,
        .saveAllowed = 1,
    },
    {   // 3: Tudou, iid on the page, then the player's page
        .siteName = tudouDomain.narrow,
        .hostPattern = tudouDomain.wide,
        .linkPattern = tudouPrograms.link.wide,
        .proxiedLinkPattern = tudouPrograms.proxied.wide,
        .fetchHost = tudouWebHost.wide,
        .scanPrefix = "iid=",
        .scanPostfix = "\r",
        .scan2PathHead = "/player/v.php?id=",
        .scan2PathTail = "&1189642420",
        .scan2Prefix = "http://",
        .scan2Postfix = ".flv",
        .linkPrefix = "http://",
        .linkSuffix = ".flv",
        .unescapeLink = 1,
        .saveAllowed = 0,
    },
    {   // 4: Youku, file id behind a marker, then its redirect
        .siteName = youkuDomain.narrow,
        .hostPattern = youkuDomain.wide,
        .linkPattern = youkuShow.link.wide,
        .proxiedLinkPattern = youkuShow.proxied.wide,
        .scanPrefix = "javascript:sendVideoLink('",
        .scanPostfix = "')",
        .trimMarker = "','",
        .linkPrefix = youkuFilePrefix.narrow,
        .resolveLink = 1,
        .saveAllowed = 1,
    },
    {   // 5: Dailymotion, any "/video/" link on its domain
        .siteName = dailymotionDomain.narrow,
        .hostPattern = dailymotionDomain.wide,
        .linkPattern = dailymotionVideo.link.wide,
        .proxiedLinkPattern = dailymotionVideo.proxied.wide,
        .scanPrefix = R"(addVariable("url", ")",
        .scanPostfix = quote,
        .unescapeLink = 1,
        .resolveLink = 1,
        .saveAllowed = 1,
    },
    {   // 6: Megavideo, coded address
        .siteName = megavideoDomain.narrow,
        .hostPattern = megavideoDomain.wide,
        .linkPattern = megavideoQuery.link.wide,
        .proxiedLinkPattern = megavideoQuery.proxied.wide,
        .scanPrefix = R"(addVariable("flv",")",
        .scanPostfix = quote,
        .siteRoutine = DecodeMegavideoLink,
        .saveAllowed = 1,
    },
    {   // 7: Guba, the best of three download forms
        .siteName = gubaDomain.narrow,
        .hostPattern = gubaDomain.wide,
        .linkPattern = gubaWatch.link.wide,
        .proxiedLinkPattern = gubaWatch.proxied.wide,
        .scanPrefix = gubaDownloads.narrow,
        .scanPostfix = R"("|"|")",
        .saveAllowed = 1,
    },
    {   // 8: Kewego, video pages
        .siteName = kewegoDomain.narrow,
        .hostPattern = kewegoDomain.wide,
        .linkPattern = kewegoVideo.link.wide,
        .proxiedLinkPattern = kewegoVideo.proxied.wide,
        .scanPrefix = R"(flash_parameters['file'] = ")",
        .scanPostfix = quote,
        .saveAllowed = 1,
    },
    {   // 9: Kewego, player pages
        .siteName = kewegoDomain.narrow,
        .hostPattern = kewegoDomain.wide,
        .linkPattern = kewegoPlayer.link.wide,
        .proxiedLinkPattern = kewegoPlayer.proxied.wide,
        .scanPrefix = R"(flash_parameters['file'] = ")",
        .scanPostfix = quote,
        .saveAllowed = 1,
    },
    {   // 10: DivxTube
        .siteName = divxtubeDomain.narrow,
        .hostPattern = divxtubeDomain.wide,
        .linkPattern = divxtubeScreen.link.wide,
        .proxiedLinkPattern = divxtubeScreen.proxied.wide,
        .scanPrefix = divxEmbed,
        .scanPostfix = quote,
        .saveAllowed = 1,
    },
    {   // 11: EskimoTube, a digit right behind the domain
        .siteName = eskimotubeDomain.narrow,
        .hostPattern = eskimotubeDigit.link.wide,
        .linkPattern = eskimotubeDigit.link.wide,
        .proxiedLinkPattern = eskimotubeDigit.proxied.wide,
        .scanPrefix = "overlayId:",
        .scanPostfix = ".flv",
        .trimMarker = "http://",
        .linkPrefix = "http://",
        .linkSuffix = ".flv",
        .saveAllowed = 1,
    },
    {   // 12: ClearClips, configuration fetched by video id
        .siteName = clearclipsDomain.narrow,
        .hostPattern = clearclipsDomain.wide,
        .linkPattern = clearclipsView.link.wide,
        .proxiedLinkPattern = clearclipsView.proxied.wide,
        .idPrefix = "/viewvideo/",
        .idPostfix = "/",
        .fetchHost = clearclipsWebHost.wide,
        .fetchPathHead = "/videoconfigxmlcode/?pg=video_",
        .fetchPathTail = "_no_0",
        .scanPrefix = R"(FLVPath" Value=")",
        .scanPostfix = quote,
        .saveAllowed = 0,
    },
    {   // 13: Stage6porn
        .siteName = stage6pornDomain.narrow,
        .hostPattern = stage6pornDomain.wide,
        .linkPattern = stage6pornList.link.wide,
        .proxiedLinkPattern = stage6pornList.proxied.wide,
        .scanPrefix = divxEmbed,
        .scanPostfix = quote,
        .saveAllowed = 1,
    },
    {   // 14: HardcorePornTube, file name between its address head and ".flv"
        .siteName = hardcoreporntubeDomain.narrow,
        .hostPattern = hardcoreporntubeDomain.wide,
        .linkPattern = hardcoreporntubeView.link.wide,
        .proxiedLinkPattern = hardcoreporntubeView.proxied.wide,
        .scanPrefix = hardcoreporntubeFiles.narrow,
        .scanPostfix = ".flv",
        .linkPrefix = hardcoreporntubeFiles.narrow,
        .linkSuffix = ".flv",
        .saveAllowed = 0,
    },
};

// Has to be computed here, where the array's bound is known; the header declares SiteTable without
// one. It follows along when a row is added.
constexpr size_t SiteTableCount = std::size(SiteTable);
