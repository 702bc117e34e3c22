// AllocRetry under a failing heap, in a child process because exhaustion
// ends the process.
#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_device.h"

using namespace ombrix::test;

namespace {

TEST(AllocRetry, GivesUpAfterElevenFailedAttempts) {
    struct Case {
        int failures;
        int exitCode;
        bool logged;
    } cases[] = {
        {10, 0, false},  // the eleventh attempt still gets its block
        {11, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        TempDevice device;
        device.writeFile("\\Program Files\\TCPMP\\player.exe", "");
        auto result = RunProgram({ALLOC_PROBE},
                                 {"OMBRIX_SEAM_FAIL=HeapAlloc:8:0:" + std::to_string(c.failures),
                                  "OMBRIX_WAIT_SCALE=0.001"});
        EXPECT_EQ(c.exitCode, result.exitCode);
        EXPECT_EQ(c.exitCode == 0, result.out == "allocated\n");
        std::string log = device.readFile("\\Program Files\\TCPMP\\diag.txt");
        EXPECT_EQ(c.logged, log.find(" - ERROR - Failed to allocate memory\r\n") != std::string::npos) << log;
    }
}

}  // namespace
