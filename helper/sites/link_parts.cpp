// Splitting a link into the server and the path that fetches take, seeing
// through the mirror and transcoder forms.
#include "diag/diag_log.h"
#include "diag/heap_text.h"
#include "sites/classify_link.h"
#include "sites/site_hosts.h"
#include "sites/url_helpers.h"

#include <ce/windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

constexpr auto mirrorHead = SiteHosts::mlvbHost + "/";
constexpr auto transcoderHead = SiteHosts::skweezerHost + "/s.aspx/-/";

// Where the target part of a link begins.
struct LinkTarget {
    char* start;        // first character of the host; null without "http://"
    bool transcoded;    // the target is written with "~" for "."
};

// Finds the target part: behind "http://", and behind a mirror or transcoder head if there is one.
LinkTarget FindLinkTarget(const char* link) {
    const char* scheme = std::strstr(link, "http://");
    if (!scheme)
        return {nullptr, false};
    char* start = const_cast<char*>(scheme) + 7;
    if (char* mirror = std::strstr(start, mirrorHead.narrow))
        return {mirror + mirrorHead.length, false};
    if (char* transcoder = std::strstr(start, transcoderHead.narrow))
        return {transcoder + transcoderHead.length, true};
    return {start, false};
}

}  // namespace

WCHAR* LinkServer(const char* link) {
    const LinkTarget target = FindLinkTarget(link);
    if (!target.start)
        return nullptr;
    const char* slash = std::strchr(target.start, '/');
    const size_t length = slash ? static_cast<size_t>(slash - target.start) : std::strlen(target.start);
    WCHAR* host = WidenText(target.start, length);
    if (target.transcoded)
        std::replace(host, host + std::wcslen(host), L'~', L'.');
    return host;
}

WCHAR* LinkPath(char* link) {
    const LinkTarget target = FindLinkTarget(link);
    if (!target.start)
        return nullptr;
    char* path = std::strchr(target.start, '/');
    if (!path)
        return nullptr;
    const size_t length = std::strlen(path);
    if (target.transcoded)
        std::replace(path, path + length, '~', '.');
    return WidenText(path, length);
}

namespace {

// Holds the narrow form of any link that fits the classifier's working copy.
constexpr size_t kNarrowLinkCapacity = NarrowBytesPerWideChar * (LinkCapacity - 1) + 1;

}  // namespace

WCHAR* LinkPathW(LPCWSTR link) {
    char narrow[kNarrowLinkCapacity];
    if (WideCharToMultiByte(CP_ACP, 0, link, -1, narrow, sizeof narrow, nullptr, nullptr) == 0) {
        LogError("ERROR - link of %u characters too long to split", static_cast<unsigned>(std::wcslen(link)));
        return nullptr;
    }
    return LinkPath(narrow);
}
