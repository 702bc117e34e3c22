// Runs a host program as a child process for a test, with extra environment,
// optional standard input, and a bound on how long it may take.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace ombrix::test {

struct ProgramResult {
    int exitCode = -1;      // exit status, or 128 + signal, or -1 when it had to be killed
    bool timedOut = false;
    std::string out;        // standard output
    std::string err;        // standard error
};

// argv[0] is the program's host path. env entries are "NAME=value" and are
// added to (or override) the current environment.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {},
                         const std::string& input = {},
                         int timeoutSeconds = 60);

// A program's output split into its lines, without their line ends.
std::vector<std::string> OutputLines(const std::string& text);

}  // namespace ombrix::test
