// Handing a found stream address back to the browser for "Save video".
#include "diag/diag_log.h"
#include "sites/resolvers.h"

#include <ce/windows.h>

#include <cstring>

bool StoreStreamAddress(WCHAR* result, const char* address) {
    result[0] = L'\0';
    if (address[0] == '\0')
        return true;
    // The conversion fails instead of cutting when the buffer is too small;
    // whatever it wrote before failing is wiped.
    const int written = MultiByteToWideChar(CP_ACP, 0, address, -1, result, static_cast<int>(ResultCapacity));
    if (written == 0) {
        result[0] = L'\0';
        LogError("ERROR - stream address of %u bytes too long to save", static_cast<unsigned>(std::strlen(address)));
        return false;
    }
    return true;
}
