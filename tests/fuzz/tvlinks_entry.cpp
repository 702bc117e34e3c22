// An embedded link's server and path for the tv-links redirect rules (the
// wide text split at its first newline), and the bytes for the Megavideo decoder.
#include "fuzz_entries.h"

#include "diag/alloc_retry.h"
#include "sites/decode_megavideo_link.h"
#include "sites/tvlinks_redirect.h"

#include <string>

namespace ombrix::fuzz {

int TvlinksEntry(const uint8_t* data, size_t size) {
    FuzzDeviceRoot();
    const std::wstring wide = WideInput(data, size);
    const size_t split = wide.find(L'\n');
    const std::wstring server = wide.substr(0, split);
    const std::wstring path = split == std::wstring::npos ? std::wstring() : wide.substr(split + 1);
    char* direct = nullptr;
    WCHAR* pageLink = nullptr;
    TvlinksRedirect(server.c_str(), path.c_str(), &direct, &pageLink);
    FreeBlock(direct);
    FreeBlock(pageLink);

    std::string coded = NarrowInput(data, size);
    FreeBlock(DecodeMegavideoLink(coded.data()));
    return 0;
}

}  // namespace ombrix::fuzz
