// The services of the site table: one link page per service with the marker
// its row scans for, the pages that id-based rows fetch, the redirects that
// their addresses go through, and a stream host for each.
//
// Paths that change the story:
//   VideoVat   /videos/nomarker (no download link), /videos/script (a script
//              address), /videos/newline (an address with a line break)
//   Tudou      /programs/view/nofile/ (the second page has no address)
//   Youku      id_notrim (no "','" in the link call), id_gone (the file
//              service answers 404)
//   Guba       /watch/original-only (only the third kind of download)
#include "site_pages.h"

#include "sites/site_hosts.h"

namespace ombrix::sim {
namespace {

using namespace SiteHosts;

// "www." and a domain word: the web host of a service the table names only by its domain.
std::string WebHost(const char* domain) {
    return std::string("www.") + domain;
}

// The text after `marker` in `target` up to the first of `stops` (or the end).
std::string Between(const std::string& target, const std::string& marker, const char* stops = "/?&.") {
    // With the default stops, "/v_show/id_abc.html" and the marker "/v_show/id_" give "abc": the
    // scan starts behind the marker and ends at the dot. A missing marker gives "", the same as an
    // empty value.
    const size_t start = target.find(marker);
    if (start == std::string::npos)
        return "";
    const size_t from = start + marker.size();
    return target.substr(from, target.find_first_of(stops, from) - from);
}

// Both strings go in unescaped, so callers can pass ready markup and a line break in an address
// reaches the client as it is.
std::string Page(const std::string& title, const std::string& player) {
    return "<html><head><title>" + title + "</title></head>\n<body>\n<div class=\"player\">\n" + player +
           "\n</div>\n<div class=\"footer\">All rights reserved.</div>\n</body></html>\n";
}

// Megavideo's coded form of a plain address: the inverse of its substitution list.
std::string MegavideoCode(const std::string& plain) {
    // Each plain character stands here once. With this list "http:" becomes "UIIM%07"; the client
    // has to undo exactly these pairs, so a change here must match its own list.
    static const std::pair<char, const char*> codes[] = {
        {':', "%07"}, {'.', "%13"}, {'/', "%12"}, {'a', "%5C"}, {'b', "_"},   {'c', "%5E"}, {'d', "Y"},
        {'e', "X"},   {'f', "%5B"}, {'g', "Z"},   {'h', "U"},   {'i', "T"},   {'l', "Q"},   {'m', "P"},
        {'o', "R"},   {'p', "M"},   {'s', "N"},   {'t', "I"},   {'v', "K"},   {'w', "J"},   {'0', "%0D"},
        {'1', "%0C"}, {'2', "%0F"}, {'3', "%0E"}, {'4', "%09"}, {'5', "%08"}, {'6', "%0B"}, {'7', "%0A"},
        {'8', "%05"}, {'9', "%04"},
    };
    std::string coded;
    for (char c : plain) {
        // A character without an entry, such as "r" or "n", goes through unchanged.
        std::string piece(1, c);
        for (const auto& [letter, code] : codes) {
            if (letter == c)
                piece = code;
        }
        coded += piece;
    }
    return coded;
}

void AddVideovat(Routes& routes) {
    const std::string host = WebHost(videovatDomain.narrow);
    // One handler takes every path of the host. It starts from the usual address and lets the
    // special paths replace it, so the tests below must come after that default.
    routes.add(host, "/", [](const std::string& target) {
        std::string address = "http://media.videovat.com/flv/" + Between(target, "/videos/") + ".flv";
        if (target.find("/videos/script") == 0)
            address = "javascript:alert(document.cookie)";
        // The href value runs over three lines, the last two shaped like a playlist entry, to show
        // what a client does with line breaks in an address.
        if (target.find("/videos/newline") == 0)
            address = "http://media.videovat.com/flv/a.flv\n#EXTINF:-1,more\nhttp://elsewhere.example/b.flv";
        // The two characters behind "/ug" name the clip: "/ug42" gives "/flv/42.flv". The prefix
        // test ensures that position 3 is within the string or at its end, so substr cannot throw.
        if (target.find("/ug") == 0)
            address = "http://media.videovat.com/flv/" + target.substr(3, 2) + ".flv";
        // This page lacks the "downloadURL" link altogether; the address built above is dropped.
        if (target.find("/videos/nomarker") == 0)
            return Reply::Html(Page("VideoVat", "<p>This video was removed.</p>"));
        return Reply::Html(Page("VideoVat", "<a class=\"downloadURL\" href=\"" + address + "\">Download</a>"));
    });
    routes.addStreamHost("media.videovat.com");
}

void AddVeoh(Routes& routes) {
    // The id is the path part behind the prefix, and the stream address is an attribute of the
    // XML: "/rest/video/v12" leads to "/flash/p/v12.flv?ct=3c1a".
    routes.add(veohWebHost.narrow, "/rest/video/", [](const std::string& target) {
        const std::string id = Between(target, "/rest/video/");
        return Reply::Text("text/xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsp stat=\"ok\"><videoList><video "
                           "videoId=\"" + id + "\" title=\"clip\" fullPreviewHashLowPath=\"http://content.veoh.com/"
                           "flash/p/" + id + ".flv?ct=3c1a\" length=\"12\"/></videoList></rsp>\n");
    });
    // The watch page holds a player but no stream address; that comes only from the XML route
    // above.
    routes.add(veohWebHost.narrow, "/videos/", [](const std::string&) {
        return Reply::Html(Page("Veoh", "<embed src=\"/veohplayer.swf\"/>"));
    });
    routes.addStreamHost("content.veoh.com");
}

// Two steps: the view page gives a number as iid, and the player route takes that number as its id
// and answers with the address.
void AddTudou(Routes& routes) {
    routes.add(tudouWebHost.narrow, "/programs/view/", [](const std::string& target) {
        // 999 is the number that the player route below answers with an error, so the two values
        // must stay the same.
        const std::string iid = target.find("/nofile/") != std::string::npos ? "999" : "12345";
        return Reply::Html(Page("Tudou", "<script>\nvar iid=" + iid + "\r\n,title=\"clip\";\n</script>"));
    });
    routes.add(tudouWebHost.narrow, "/player/v.php", [](const std::string& target) {
        if (QueryValue(target, "id") == "999")
            return Reply::Text("text/xml", "<v><error>no file</error></v>\n");
        // The address keeps a coded slash: id 12345 gives "/flv/012/345%2F12345.flv".
        return Reply::Text("text/xml", "<v><b>clip</b><f w=\"10\">http://flv.tudou.com/flv/012/345%2F" +
                                           QueryValue(target, "id") + ".flv</f></v>\n");
    });
    routes.addStreamHost("flv.tudou.com");
}

void AddYouku(Routes& routes) {
    routes.add(youkuVideoHost.narrow, "/v_show/", [](const std::string& target) {
        const std::string id = Between(target, "/v_show/id_");
        // The second argument is the file id, the video id with a fixed tail. "','" divides it
        // from the title, and the "notrim" call has one argument and so no divider.
        std::string call = "'Clip of " + id + "','" + id + "03000801004A1B2C'";
        if (id == "notrim")
            call = "'" + id + "03000801004A1B2C'";
        return Reply::Html(Page("Youku", "<a href=\"javascript:sendVideoLink(" + call + ")\">Send</a>"));
    });
    routes.add(youkuFileHost.narrow, "/player/getFlvPath/fileid/", [](const std::string& target) {
        const std::string fileId = Between(target, "/fileid/");
        // The file id starts with the video id, so "id_gone" on the watch page leads to
        // "gone03000801004A1B2C" here and gets the 404.
        if (fileId.find("gone") == 0)
            return Reply::NotFound();
        return Reply::Redirect(302, "http://k.youku.com/flv/" + fileId + ".flv");
    });
    routes.addStreamHost("k.youku.com");
}

void AddDailymotion(Routes& routes) {
    const std::string host = WebHost(dailymotionDomain.narrow);
    routes.add(host, "/video/", [host](const std::string& target) {
        // "_" is added to the stops because a title follows the id: "/video/x1ab_some-title" gives
        // "x1ab".
        const std::string id = Between(target, "/video/", "/?&._");
        // The address is percent-coded and points back to this host. Decoded, it is
        // "/get/14/320x240/flv/x1ab.flv?key=5a1b", which the next route redirects to the stream
        // host.
        return Reply::Html(Page("Dailymotion", "<script>\nso.addVariable(\"url\", \"http%3A%2F%2F" + host +
                                                   "%2Fget%2F14%2F320x240%2Fflv%2F" + id +
                                                   ".flv%3Fkey%3D5a1b\");\n</script>"));
    });
    routes.add(host, "/get/", [](const std::string& target) {
        return Reply::Redirect(302, "http://proxy-04.dailymotion.com/flv/" + Between(target, "/flv/") +
                                        ".flv?key=5a1b");
    });
    routes.addStreamHost("proxy-04.dailymotion.com");
}

void AddMegavideo(Routes& routes) {
    // The prefix reaches into the query, so "v" must be the first parameter for this route to
    // match.
    routes.add(megavideoWebHost.narrow, "/?v=", [](const std::string& target) {
        // The id "abc" gives ".../files/abce0f3/", an address that ends in a slash and has no file
        // name. It is put on the page only in its coded form.
        const std::string plain = "http://www42.megavideo.com/files/" + QueryValue(target, "v") + "e0f3/";
        return Reply::Html(Page("Megavideo", "<script>\nfo.addVariable(\"flv\",\"" + MegavideoCode(plain) +
                                                 "\");\n</script>"));
    });
    routes.addStreamHost("www42.megavideo.com");
}

void AddGuba(Routes& routes) {
    routes.add(gubaWebHost.narrow, "/watch/", [](const std::string& target) {
        const std::string id = Between(target, "/watch/");
        const std::string download = std::string("http://") + gubaDownloadHost.narrow + "/download/";
        std::string links = "<a href=\"" + download + "original/" + id + ".flv\">Original</a>";
        // Other ids get three links in the order PSP, MPEG-4, Original. "-" is no stop for
        // Between, so "original-only" arrives whole and keeps just the last link.
        if (id != "original-only")
            links = "<a href=\"" + download + "psp/" + id + ".flv\">PSP</a>\n<a href=\"" + download + "mpeg4/" + id +
                    ".flv\">MPEG-4</a>\n" + links;
        return Reply::Html(Page("Guba", links));
    });
    routes.addStreamHost(gubaDownloadHost.narrow);
}

// Services whose link page carries the stream address between two markers.
void AddPlainPages(Routes& routes) {
    routes.add(WebHost(kewegoDomain.narrow), "/", [](const std::string& target) {
        // The leading slash is cut off first, so the marker finds the second one:
        // "/video/abc.html" gives "abc". A path of one part has no second slash and gives an empty
        // id.
        const std::string id = Between(target.substr(1), "/");
        return Reply::Html(Page("Kewego", "<script>\nflash_parameters['file'] = \"http://cdn.kewego.com/flv/" + id +
                                              ".flv\";\n</script>"));
    });
    routes.addStreamHost("cdn.kewego.com");

    routes.add(WebHost(divxtubeDomain.narrow), "/screen.php", [](const std::string& target) {
        // The parameter name is matched with its capital: "?No=7" gives "/videos/7.divx", while
        // "?no=7" would leave the number empty.
        return Reply::Html(Page("DivxTube", "<embed type=\"video/divx\" src=\"http://files.divxtube.com/videos/" +
                                                QueryValue(target, "No") + ".divx\" width=\"320\">"));
    });
    routes.addStreamHost("files.divxtube.com");

    routes.add(WebHost(eskimotubeDomain.narrow), "/", [](const std::string& target) {
        // "-" ends the id here, so "/123-title.html" gives "123".
        const std::string id = Between(target, "/", "-/?&.");
        return Reply::Html(Page("EskimoTube", "<script>\nplayer.setup({overlayId: 'ov12', file: "
                                              "'http://media.eskimotube.com/videos/" + id + ".flv'});\n</script>"));
    });
    routes.addStreamHost("media.eskimotube.com");

    routes.add(clearclipsWebHost.narrow, "/videoconfigxmlcode/", [](const std::string& target) {
        // The id sits inside the value of "pg": "pg=video_55_title" gives "55". The value is not
        // percent-decoded, so its underscores must be sent plain.
        const std::string id = Between(QueryValue(target, "pg"), "video_", "_");
        return Reply::Text("text/xml", "<config>\n<param name=\"FLVPath\" Value=\"http://media.clearclips.com/flv/" +
                                           id + ".flv\"/>\n</config>\n");
    });
    routes.addStreamHost("media.clearclips.com");

    routes.add(WebHost(stage6pornDomain.narrow), "/list.php", [](const std::string& target) {
        return Reply::Html(Page("Stage6porn", "<embed type=\"video/divx\" src=\"http://video.stage6porn.com/" +
                                                  QueryValue(target, "movieid") + ".divx\">"));
    });
    routes.addStreamHost("video.stage6porn.com");

    const std::string hardcore = hardcoreporntubeDomain.narrow;
    routes.add(WebHost(hardcore.c_str()), "/view/", [hardcore](const std::string& target) {
        return Reply::Html(Page("HardcorePornTube", "<script>\nvar file = \"http://" + hardcore + "/flvideo/" +
                                                        Between(target, "/view/") + "_clip.flv\";\n</script>"));
    });
    routes.addStreamHost(hardcore);
}

// Runs once for each simulator built, on that simulator's own Routes.
void AddTablePages(Routes& routes) {
    AddVideovat(routes);
    AddVeoh(routes);
    AddTudou(routes);
    AddYouku(routes);
    AddDailymotion(routes);
    AddMegavideo(routes);
    AddGuba(routes);
    AddPlainPages(routes);
}

// Building this object enters the family in the registry; a simulator built before that would lack
// these hosts.
const PagesRegistrar registrar(AddTablePages);

}  // namespace
}  // namespace ombrix::sim
