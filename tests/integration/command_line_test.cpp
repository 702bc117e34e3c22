// Every program's command line: --help, --version, and a table of usage
// errors per program, each one line on standard error with exit status 2.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "param_name.h"
#include "run_program.h"
#include "temp_device.h"

namespace {

using ombrix::test::RunProgram;

const char* const kPrograms[] = {IEXPLORE, REG, REGSVRCE, OMBRIX_INSTALL, DEMO_SERVER};

std::string NameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

TEST(CommandLine, EveryProgramAnswersHelpAndVersion) {
    for (const char* program : kPrograms) {
        const auto help = RunProgram({program, "--help"});
        EXPECT_EQ(help.exitCode, 0) << program;
        EXPECT_EQ(help.out.rfind("usage: " + NameOf(program), 0), 0u) << help.out;
        EXPECT_EQ(help.err, "") << program;

        const auto version = RunProgram({program, "--version"});
        EXPECT_EQ(version.exitCode, 0) << program;
        EXPECT_EQ(version.out.rfind(NameOf(program) + " (Ombrix) ", 0), 0u) << version.out;
        EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << "one line: " << version.out;
    }
}

// Each of these is loaded at its first use, not at a program's start: with
// the libraries they bring, linking any of them doubles the start of every
// program, whether the run uses it or not.
TEST(CommandLine, HelpLoadsNoHeavyLibrary) {
    const char* const kHeavy[] = {"libcurl", "libsqlite3", "libgumbo", "libavcodec", "libSDL2", "libwebkit", "libgtk"};
    for (const char* program : {IEXPLORE, PLAYER, REG, REGSVRCE}) {
        // The loader names every library it loads on standard error.
        const auto help = RunProgram({program, "--help"}, {"LD_DEBUG=files"});
        ASSERT_EQ(help.exitCode, 0) << program;
        ASSERT_NE(help.err.find("libc.so"), std::string::npos) << "no loader report: " << help.err;
        for (const char* library : kHeavy)
            EXPECT_EQ(help.err.find(library), std::string::npos) << program << " loads " << library;
    }
}

struct UsageError {
    const char* program;
    std::vector<std::string> args;
    const char* reason;
};

const UsageError kUsageErrors[] = {
    {IEXPLORE, {"--bogus"}, "unknown option --bogus"},
    {IEXPLORE, {"-x", "http://www.ombrix-demo.test/"}, "unknown option -x"},
    {IEXPLORE, {"--device"}, "--device needs DIR"},
    {IEXPLORE, {"--help=1"}, "--help takes no value"},
    {REG, {}, "missing operation and key"},
    {REG, {"query"}, "missing key"},
    {REG, {"--colour", "query", "HKLM"}, "unknown option --colour"},
    {REG, {"frob", "HKLM\\Software"}, "invalid operation \"frob\""},
    {REG, {"query", "HKXX\\Software"}, "invalid key name \"HKXX\\Software\""},
    {REG, {"add", "HKLM\\Software", "/v"}, "/v needs a value"},
    {REG, {"add", "HKLM\\Software", "/v", "x", "/t", "REG_QWORD", "/f"}, "unsupported type \"REG_QWORD\""},
    {REG, {"add", "HKLM\\Software", "/v", "x", "/t", "REG_DWORD", "/d", "ten", "/f"}, "invalid data \"ten\""},
    {REGSVRCE, {}, "missing DEVICE-PATH"},
    {REGSVRCE, {"--bogus", "\\Windows\\Ombrix.dll"}, "unknown option --bogus"},
    {REGSVRCE, {"/x", "\\Windows\\Ombrix.dll"}, "unknown switch /x"},
    {REGSVRCE, {"\\a.dll", "\\b.dll"}, "one DEVICE-PATH only"},
    {OMBRIX_INSTALL, {"--bogus"}, "unknown option --bogus"},
    {OMBRIX_INSTALL, {"extra"}, "unexpected argument extra"},
    {OMBRIX_INSTALL, {"--device"}, "--device needs DIR"},
    {DEMO_SERVER, {"--port", "http"}, "no port number: http"},
    {DEMO_SERVER, {"--port=70000"}, "no port number: 70000"},
    {DEMO_SERVER, {"--port"}, "--port needs PORT"},
    {DEMO_SERVER, {"--bogus"}, "unknown option --bogus"},
    {DEMO_SERVER, {"extra"}, "unexpected argument extra"},
};

class UsageErrors : public testing::TestWithParam<UsageError> {};

TEST_P(UsageErrors, SayWhatIsWrongInOneLineAndExitTwo) {
    ombrix::test::TempDevice device;  // nothing may touch the default device
    const UsageError& row = GetParam();
    std::vector<std::string> argv{row.program};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const auto result = RunProgram(argv, {}, {}, 20);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.out, "");
    const std::string head = NameOf(row.program) + ": " + row.reason;
    EXPECT_EQ(result.err.rfind(head, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
}

// A row is shown by its program, not by its bytes; the test's name says the error.
void PrintTo(const UsageError& row, std::ostream* out) { *out << NameOf(row.program); }

INSTANTIATE_TEST_SUITE_P(Programs, UsageErrors, testing::ValuesIn(kUsageErrors), [](const auto& info) {
    return ombrix::test::ParamName(NameOf(info.param.program) + " " + info.param.reason);
});

TEST(CommandLine, ADeviceFolderThatDoesNotExistIsAnErrorButForTheInstaller) {
    ombrix::test::TempDevice device;
    const std::string missing = device.root() + "/none";
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {IEXPLORE, "--device", missing, "http://www.ombrix-demo.test/"},
             {REG, "--device=" + missing, "query", "HKLM"},
             {REGSVRCE, "--device", missing, "\\Windows\\Ombrix.dll"}}) {
        const auto result = RunProgram(argv);
        EXPECT_EQ(result.exitCode, 1) << argv[0];
        EXPECT_EQ(result.err.rfind(NameOf(argv[0]) + ": no device at " + missing + ": ", 0), 0u) << result.err;
        EXPECT_FALSE(device.exists("\\none")) << argv[0] << " made the device";
    }
    EXPECT_EQ(RunProgram({OMBRIX_INSTALL, "--device", missing}).exitCode, 0);
    EXPECT_TRUE(device.exists("\\none\\Windows\\Ombrix.dll"));
}

}  // namespace
