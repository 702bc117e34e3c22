// The rules that turn an address embedded in a tv-links page into something
// playable: YouTube and Stage6 files, Google Video and Dailymotion addresses
// are streams; Megavideo, Tudou, Veoh, Youku and Guba embeds become the
// video's page on that service, which its table row then resolves.
#include "sites/tvlinks_redirect.h"

#include "diag/alloc_retry.h"
#include "diag/diag_log.h"
#include "diag/heap_text.h"
#include "diag/show_message.h"
#include "sites/classify_link.h"
#include "sites/site_hosts.h"
#include "sites/url_helpers.h"

#include <ce/windows.h>

#include <cstring>
#include <cwchar>

namespace {

using namespace SiteHosts;

// Capacity of a direct address of the plain and Google rules, terminator included.
constexpr size_t kDirectCapacity = 1400;
// Capacity of the Dailymotion address before unescaping.
constexpr size_t kDailymotionCapacity = 2048;

constexpr char kDirectTooLong[] = "ERROR - tvlinks -> direct, link too long.";
constexpr auto kGoogleFormat = "http://" + googleVideoHost + "/videofile/%s.flv?docid=%s&itag=5";

// A service whose embed names a video that its own page plays.
struct PageRule {
    LPCWSTR domain;          // the server must contain this
    const char* tokenStart;
    const char* tokenEnd;
    LPCWSTR format;          // the page link, "%S" taking the token
    const char* message;     // the token is missing or the link does not fit (Tudou's token never is)
    bool startInPathNeeded;  // the rule applies only when the path holds tokenStart
};

constexpr auto kMegavideoPage = "http://" + megavideoWebHost + "/?v=%S";
constexpr auto kTudouPage = "http://" + tudouWebHost + "/programs/view/%S/";
constexpr auto kVeohPage = "http://" + veohWebHost + "/videos/%S?confirmed=1";
constexpr auto kYoukuPage = "http://" + youkuVideoHost + "/v_show/id_ca00%S.html";
constexpr auto kGubaPage = "http://" + gubaWebHost + "/watch/%S";

constexpr PageRule kPageRules[] = {
    {megavideoDomain.wide, "v=", "&", kMegavideoPage.wide, "ERROR - tvlinks -> megavideo, missing token.", false},
    {tudouDomain.wide, "/v/", "?", kTudouPage.wide, "ERROR - tvlinks -> tudou, missing token.", true},
    {veohDomain.wide, "permalinkId=", "&", kVeohPage.wide, "ERROR - tvlinks -> veoh, missing token.", false},
    {youkuDomain.wide, "VideoIDS=", "&", kYoukuPage.wide, "ERROR - tvlinks -> youku, missing token.", false},
    {gubaDomain.wide, "bid=", "&", kGubaPage.wide, "ERROR - tvlinks -> guba, missing token.", false},
};

// Logs why a rule could not make an address of the link and shows the link to the user.
bool RefuseLink(const char* message, LPCWSTR server, LPCWSTR path) {
    LogError("%s", message);
    ShowMessage("Tvlinks redirect failed, invalid link.\n%s\n\n%S\n%S", "____________________", server, path);
    return false;
}

// "http://" + server + path as a direct address of the plain rules.
bool PlainAddress(LPCWSTR server, LPCWSTR path, char** direct) {
    HeapPtr<char> address = AllocArray<char>(kDirectCapacity);
    if (_snprintf(address.get(), kDirectCapacity, "http://%S%S", server, path) < 0)
        return RefuseLink(kDirectTooLong, server, path);
    *direct = address.release();
    return true;
}

// True when the first ".flv" of the path is where the path ends.
bool EndsAtFirstFlv(const char* path) {
    const char* flv = std::strstr(path, ".flv");
    return flv && flv[4] == '\0';
}

// The Google Video file named by the "docid" of the embed.
bool GoogleAddress(const char* narrowPath, LPCWSTR server, LPCWSTR path, char** direct) {
    static constexpr char kMessage[] = "ERROR - tvlinks -> google, missing token.";
    HeapPtr<char> token(ExtractBetween(narrowPath, "docid%3D", "&", 1));
    if (!token)
        return RefuseLink(kMessage, server, path);
    HeapPtr<char> address = AllocArray<char>(kDirectCapacity);
    if (_snprintf(address.get(), kDirectCapacity, kGoogleFormat.narrow, token.get(), token.get()) < 0)
        return RefuseLink(kMessage, server, path);
    *direct = address.release();
    return true;
}

// The escaped stream address that a Dailymotion embed carries in its "url".
bool DailymotionAddress(const char* narrowPath, LPCWSTR server, LPCWSTR path, char** direct) {
    static constexpr char kMessage[] = "ERROR - tvlinks -> dailymotion, missing token.";
    HeapPtr<char> token(ExtractBetween(narrowPath, "url=http", nullptr, 1));
    if (!token)
        return RefuseLink(kMessage, server, path);
    char joined[kDailymotionCapacity];
    if (_snprintf(joined, sizeof joined, "http%s", token.get()) < 0)
        return RefuseLink(kMessage, server, path);
    *direct = UrlUnescape(joined);
    return true;
}

// The page link of a page rule's service.
bool PageLink(const PageRule& rule, const char* narrowPath, LPCWSTR server, LPCWSTR path, WCHAR** pageLink) {
    HeapPtr<char> token(ExtractBetween(narrowPath, rule.tokenStart, rule.tokenEnd, 1));
    if (!token)
        return RefuseLink(rule.message, server, path);
    HeapPtr<WCHAR> link = AllocArray<WCHAR>(LinkCapacity);
    if (_snwprintf(link.get(), LinkCapacity, rule.format, token.get()) < 0)
        return RefuseLink(rule.message, server, path);
    *pageLink = link.release();
    return true;
}

}  // namespace

bool TvlinksRedirect(LPCWSTR server, LPCWSTR path, char** direct, WCHAR** pageLink) {
    *direct = nullptr;
    *pageLink = nullptr;
    if (std::wcsstr(server, youtubeDomain.wide) || std::wcsstr(server, divxWord.wide) ||
        (std::wcsstr(path, youtubeDomain.wide) && std::wcsstr(path, L"origin=") && std::wcsstr(path, L"/get_video?")))
        return PlainAddress(server, path, direct);

    // Sized to the path, so a long path is searched whole rather than cut.
    HeapPtr<char> narrowPath(NarrowText(path));
    if (std::wcsstr(server, googleDomain.wide))
        return GoogleAddress(narrowPath.get(), server, path, direct);
    if (std::wcsstr(server, dailymotionDomain.wide))
        return DailymotionAddress(narrowPath.get(), server, path, direct);
    for (const PageRule& rule : kPageRules) {
        if (!std::wcsstr(server, rule.domain))
            continue;
        // A Tudou embed without "/v/" is no video of Tudou's: the rules below it decide.
        if (rule.startInPathNeeded && !std::strstr(narrowPath.get(), rule.tokenStart))
            continue;
        return PageLink(rule, narrowPath.get(), server, path, pageLink);
    }
    if (EndsAtFirstFlv(narrowPath.get()))
        return PlainAddress(server, path, direct);

    ShowMessage("Video web site (%S) is not supported by Ombrix.", server);
    return false;
}
