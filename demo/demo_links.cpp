/*
 * Holds the fixed table of demo links and turns a row's action into text. Callers get the rows
 * through DemoLinks() in table order: the start page makes an anchor of each row except those
 * marked Page, and the server's --list prints them all. The action in a row drives both lookups,
 * ActionName for people and MenuAnswer for the helper's menu. Rows and answers are constants with
 * static lifetime, so the views handed out stay valid for the whole run, and there is no state to
 * guard or call order to keep.
 */
#include "demo_links.h"

#include <array>

namespace ombrix::demo {
namespace {

using enum DemoAction;

// The named sites, then the site table row by row, then other forms of
// the same links, then the page that is no video at all. Rows whose
// service allows no saving are played.
constexpr std::array kLinks{
    DemoLink{"YouTube", "http://www.youtube.com/watch?v=dQw4w9WgXcQ", Play},
    DemoLink{"Google Video",
             "http://video.google.com/url?docid=-8261437293847230111&esrc=sr1&srcurl=http%3A%2F%2F"
             "video.google.com%2Fvideoplay%3Fdocid%3D-8261437293847230111",
             Play},
    DemoLink{"Stage6", "http://stage6.divx.com/user/demo/video/1187334/clip", Play},
    DemoLink{"Crunchyroll", "http://www.crunchyroll.com/showmedia?id=284510", Play},
    DemoLink{"tv-links", "http://www.tv-links.co.uk/video/script", Play},
    DemoLink{"VideoVat /ug", "http://www.videovat.com/ug42", Play},
    DemoLink{"VideoVat", "http://www.videovat.com/videos/sunset-over-the-bay", Save},
    DemoLink{"Veoh", "http://www.veoh.com/videos/v1428735ZyXw9Tq", Play},
    DemoLink{"Tudou", "http://www.tudou.com/programs/view/Kd3aMw2Ls8E/", Play},
    DemoLink{"Youku", "http://v.youku.com/v_show/id_XMTA2NzQ5MjA.html", Play},
    DemoLink{"Dailymotion", "http://www.dailymotion.com/video/x3c9fk_harbour-at-dusk", Save},
    DemoLink{"Megavideo", "http://www.megavideo.com/?v=K7Q2ZP4M", Play},
    DemoLink{"Guba", "http://www.guba.com/watch/3000145871", Save},
    DemoLink{"Kewego video", "http://www.kewego.com/video/iLyROoafJ2nd.html", Play},
    DemoLink{"Kewego player", "http://www.kewego.com/player/iLyROoafMx9T.html", LinkedPage},
    DemoLink{"DivxTube", "http://www.divxtube.com/screen.php?No=20817", Play},
    DemoLink{"EskimoTube", "http://www.eskimotube.com/30512-sled-dogs.html", Play},
    DemoLink{"ClearClips", "http://www.clearclips.com/viewvideo/6021/river-rapids", Play},
    DemoLink{"Stage6porn", "http://www.stage6porn.com/list.php?movieid=4471", Play},
    DemoLink{"HardcorePornTube", "http://www.hardcoreporntube.com/view/90210", Play},
    DemoLink{"MobeTube mirror", "http://www.mobetube.com/watch?v=dQw4w9WgXcQ", Play},
    DemoLink{"YouTube via transcoder",
             "http://www.skweezer.net/skweeze.aspx?i=http://www~youtube~com/watch?v=dQw4w9WgXcQ", Play},
    DemoLink{"Google Video from YouTube",
             "http://video.google.com/url?docid=-8261437293847230111&esrc=sr3&srcurl=http%3A%2F%2F"
             "www.youtube.com%2Fwatch%3Fv%3DdQw4w9WgXcQ",
             Play},
    DemoLink{"tv-links to Stage6", "http://www.tv-links.co.uk/video/param", Play},
    DemoLink{"tv-links to Veoh", "http://www.tv-links.co.uk/video/embed", Play},
    DemoLink{"tv-links to Megavideo", "http://www.tv-links.co.uk/video/iframe", Play},
    DemoLink{"tv-links to Google Video", "http://www.tv-links.co.uk/video/google", Play},
    DemoLink{"tv-links to Dailymotion", "http://www.tv-links.co.uk/video/dailymotion", Play},
    DemoLink{"tv-links to Tudou", "http://www.tv-links.co.uk/video/tudou", Play},
    DemoLink{"tv-links to Youku", "http://www.tv-links.co.uk/video/youku", Play},
    DemoLink{"tv-links to Guba", "http://www.tv-links.co.uk/video/guba", Save},
    DemoLink{"tv-links to a FLV file", "http://www.tv-links.co.uk/video/flv", Play},
    DemoLink{"plain page", "http://www.ombrix-demo.test/", Page},
};

}  // namespace

// The span carries the row count, which std::array deduces from its initialisers, so a new row
// needs no change here or in the loops that walk the list.
std::span<const DemoLink> DemoLinks() {
    return kLinks;
}

std::string_view ActionName(DemoAction action) {
    // No default case, so a compiler can warn when DemoAction gains a value that has no word here.
    switch (action) {
    case Play: return "play";
    case Save: return "save";
    case LinkedPage: return "linked page";
    case Page: return "page";
    }
    // Reached only by a value outside the four enumerators, such as a cast integer; without it the
    // function would run off its end.
    return "";
}

// The last digit follows MenuChoice in load_request.h, which is the item's identifier minus
// MenuCommandBase: "9001" means ChoicePlay while that base is 9000, since 9001 - 9000 = 1. Change
// the base or the enum and these strings must change too.
std::string_view MenuAnswer(DemoAction action) {
    switch (action) {
    case Play: return "9001";
    case Save: return "9002";
    case LinkedPage: return "9003";
    case Page: return "";
    }
    // The same answer as for Page, so a caller cannot tell an unknown value from a link without a
    // menu.
    return "";
}

}  // namespace ombrix::demo
