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
        // Each pause of 1000 ms lasts 10 ms here.
        auto result = RunProgram({ALLOC_PROBE},
                                 {"OMBRIX_SEAM_FAIL=HeapAlloc:8:0:" + std::to_string(c.failures),
                                  "OMBRIX_WAIT_SCALE=0.01"});
        EXPECT_EQ(c.exitCode, result.exitCode);
        EXPECT_EQ(c.exitCode == 0, result.out.rfind("allocated after ", 0) == 0) << result.out;
        if (c.exitCode == 0) {
            // Ten pauses came before the eleventh attempt: never less than their sum.
            EXPECT_GE(std::stoul(result.out.substr(16)), 10u * 10u) << result.out;
        }
        std::string log = device.readFile("\\Program Files\\TCPMP\\diag.txt");
        EXPECT_EQ(c.logged, log.find(" - ERROR - Failed to allocate memory\r\n") != std::string::npos) << log;
    }
}

}  // namespace
