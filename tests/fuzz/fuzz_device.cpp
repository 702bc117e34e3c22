// The one device that a fuzz process works in.
#include "fuzz_entries.h"

#include "diag/diag_log.h"
#include "temp_device.h"

#include <cstdlib>
#include <filesystem>

namespace ombrix::fuzz {

const char* FuzzDeviceRoot() {
    static const ombrix::test::TempDevice device;
    static const bool quiet = [] {
        // Millions of runs would fill diag.txt with trace lines and wait on message boxes.
        loggingEnabled.store(0, std::memory_order_relaxed);
        setenv("OMBRIX_UI_LOG", "/dev/null", 1);
        // Error lines are written whatever the switch says; a folder where
        // the log file would be keeps them from growing it without end.
        std::filesystem::create_directories(device.root() + "/My Documents/diag.txt");
        return true;
    }();
    (void)quiet;
    return device.root().c_str();
}

}  // namespace ombrix::fuzz
