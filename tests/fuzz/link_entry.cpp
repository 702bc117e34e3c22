// A link for the classifier and the link helpers: the bytes as a wide link
// for the wide routines and as they stand for the narrow ones.
#include "fuzz_entries.h"

#include "diag/alloc_retry.h"
#include "sites/classify_link.h"
#include "sites/url_helpers.h"

#include <string>

namespace ombrix::fuzz {

int LinkEntry(const uint8_t* data, size_t size) {
    FuzzDeviceRoot();
    const std::wstring wide = WideInput(data, size);
    WCHAR workingCopy[LinkCapacity];
    ClassifyLink(wide.c_str(), workingCopy);
    FreeBlock(LinkPathW(wide.c_str()));

    const std::string narrow = NarrowInput(data, size);
    FreeBlock(LinkServer(narrow.c_str()));
    std::string changed = narrow;
    FreeBlock(LinkPath(changed.data()));
    changed = narrow;
    FreeBlock(UrlUnescape(changed.data()));
    IsNumericHost(narrow.c_str());

    // Markers of the resolvers, a missing one and an empty one.
    static const char* const starts[] = {nullptr, "", "v=", "docid%3D", "http://", "/"};
    static const char* const ends[] = {nullptr, "", "&", "\"", "/"};
    for (const char* start : starts) {
        for (const char* end : ends) {
            for (int toEnd : {0, 1}) {
                FreeBlock(ExtractBetween(narrow.c_str(), start, end, toEnd));
                if (start)
                    FreeBlock(ExtractBetweenProxied(narrow.c_str(), start, end, toEnd));
            }
            if (start)
                FindAfter(narrow.c_str(), start, end);
        }
    }
    return 0;
}

}  // namespace ombrix::fuzz
