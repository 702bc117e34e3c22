// Windows on a full device: the device is a tiny file system of its own,
// filled to the last byte, in a mount namespace of the test's own making;
// every process of the device must still find the windows of the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "temp_device.h"

namespace {

// Runs `script` under sh with $1 the device's root and $2 the peer program,
// on a 64 KiB file system mounted over the device root and filled up;
// the script's exit code, 90 when the device did not fill, 77 without a
// mount namespace.
int OnFullDevice(const std::string& root, const std::string& script) {
    const std::string full =
        "mount -t tmpfs -o size=64k ombrix-full \"$1\" || exit 77; "
        "dd if=/dev/zero of=\"$1/filler\" bs=4096 2>/dev/null; "
        "if printf probe > \"$1/probe\" 2>/dev/null; then exit 90; fi; " +
        script;
    const std::string command = "unshare -Urm sh -c '" + full + "' sh '" + root + "' '" WINDOW_PEER "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(FullDevice, WindowsAreStillFound) {
    ombrix::test::TempDevice device;
    if (OnFullDevice(device.root(), "exit 0") == 77) GTEST_SKIP() << "no mount namespace here";
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"own window", "\"$2\" publish IExplore"},
        {"another process's window",
         "\"$2\" window IExplore Browser \"$1/closed\" & \"$2\" find IExplore 10; found=$?; kill $!; exit $found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnFullDevice(device.root(), c.script), 0);
    }
}

}  // namespace
