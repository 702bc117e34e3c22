// Page text and marker lists for the buffer searches. The first byte picks
// which markers are missing and which alternative to take; the rest splits
// at NUL bytes into the prefix list, the postfix list and the page's chunks.
#include "fuzz_entries.h"

#include "diag/alloc_retry.h"
#include "web/buf_search.h"

#include <string>
#include <vector>

namespace ombrix::fuzz {

int ScanEntry(const uint8_t* data, size_t size) {
    FuzzDeviceRoot();
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    std::vector<std::string> pieces(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\0')
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    while (pieces.size() < 3)
        pieces.emplace_back();
    const int n = flags >> 4;  // 0 asks for no alternative at all
    HeapPtr<char> prefix(NthAlternative(pieces[0].c_str(), "|", n));
    HeapPtr<char> postfix(NthAlternative(pieces[1].c_str(), "|", n));
    const char* before = (flags & 1) ? nullptr : prefix ? prefix.get() : pieces[0].c_str();
    const char* after = (flags & 2) ? nullptr : postfix ? postfix.get() : pieces[1].c_str();

    PageText gathered;
    for (size_t i = 2; i < pieces.size(); ++i)
        FreeBlock(BufSearch(pieces[i].c_str(), &gathered, before, after));
    FreeBlock(BufSearch2(gathered.text, before, after));
    return 0;
}

}  // namespace ombrix::fuzz
