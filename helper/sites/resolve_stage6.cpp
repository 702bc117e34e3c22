// Stage6 serves every video from one file host under an address made of the
// video's number alone, so the number in the link is all that is needed.
#include "diag/diag_log.h"
#include "diag/heap_text.h"
#include "sites/resolvers.h"
#include "sites/site_hosts.h"
#include "web/cm_getscan.h"

#include <ce/windows.h>

#include <cwchar>

namespace {

// Capacity, terminator included, of the video number.
constexpr size_t kNumberCapacity = 256;
// Capacity, terminator included, of the stream address.
constexpr size_t kAddressCapacity = 1400;

}  // namespace

// Builds the DivX file's address from the link's video number and plays or saves it.
void ResolveStage6(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    LogTrace("stage6: url = <%S>", link);
    // Only brings the network up; no page is read.
    CMGetscan(SiteHosts::stage6VideoHost.wide, nullptr, nullptr, nullptr);

    static constexpr WCHAR kVideo[] = L"/video/";
    LPCWSTR marker = std::wcsstr(link, kVideo);
    LPCWSTR number = marker ? marker + (sizeof kVideo / sizeof kVideo[0] - 1) : nullptr;
    LPCWSTR end = number ? std::wcschr(number, L'/') : nullptr;
    if (!end) {
        LogError("ERROR - could not find video ID");
        return;
    }
    const size_t length = static_cast<size_t>(end - number);
    if (length >= kNumberCapacity) {
        LogError("ERROR - stage6: video ID of %u characters too long", static_cast<unsigned>(length));
        return;
    }
    WCHAR videoNumber[kNumberCapacity];
    std::wmemcpy(videoNumber, number, length);
    videoNumber[length] = L'\0';

    // The longest number, in its longest narrow form, still fits.
    static_assert(sizeof "http:///" - 1 + SiteHosts::stage6VideoHost.length +
                      NarrowBytesPerWideChar * (kNumberCapacity - 1) + sizeof "/.divx" <=
                  kAddressCapacity);
    char address[kAddressCapacity];
    _snprintf(address, sizeof address, "http://%s/%S/.divx", SiteHosts::stage6VideoHost.narrow, videoNumber);
    DeliverStream(address, result, choice, {.site = "stage6"});
}
