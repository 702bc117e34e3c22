// The one device that a fuzz process works in.
#include "fuzz_entries.h"

#include "diag/diag_log.h"
#include "temp_device.h"

#include <cstdlib>

namespace ombrix::fuzz {

const char* FuzzDeviceRoot() {
    static const ombrix::test::TempDevice device;
    static const bool quiet = [] {
        // Millions of runs would fill diag.txt with trace lines and wait on message boxes.
        loggingEnabled.store(0, std::memory_order_relaxed);
        setenv("OMBRIX_UI_LOG", "/dev/null", 1);
        return true;
    }();
    (void)quiet;
    return device.root().c_str();
}

}  // namespace ombrix::fuzz
