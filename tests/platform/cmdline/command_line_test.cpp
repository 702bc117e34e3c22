// The shared command-line conventions: one row per kind of command line.
#include "command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "param_name.h"

namespace {

using ombrix::cli::Arguments;
using Action = Arguments::Action;

// An entry gives the long name, the placeholder for its value and the short letter. An empty
// placeholder makes the option a flag, so "--verbose=1" is refused, and the placeholder is also
// the text used in "--device needs DIR".
constexpr ombrix::cli::Option kOptions[] = {
    {"device", "DIR", 0},
    {"verbose", "", 'v'},
    {"port", "PORT", 'p'},
};
const ombrix::cli::Program kProgram{"prog", "usage: prog\n", kOptions};
// The extra true makes the first operand end option parsing; with kProgram, options may still
// follow operands.
const ombrix::cli::Program kOptionsFirst{"prog", "usage: prog\n", kOptions, true};

// Rows fill these members by position, so a new member has to be added to every row of kCases.
struct Case {
    const char* name;
    std::vector<std::string> words;
    Action action;
    std::string error;                                         // for UsageError
    // Pairs hold the long name even when the short letter was typed: "-p 80" is expected as
    // {"port", "80"}. The vectors are compared whole, so order counts too.
    std::vector<std::pair<std::string, std::string>> options;  // for Run
    std::vector<std::string> operands;
};

// Words are judged from left to right. In "unknown before help" the bad --nope ends parsing before
// --help is reached, while in "help after operand" the harmless operand lets --help win.
const Case kCases[] = {
    {"nothing", {}, Action::Run, "", {}, {}},
    {"help", {"--help"}, Action::Help, "", {}, {}},
    {"short help", {"-h"}, Action::Help, "", {}, {}},
    {"help after operand", {"http://a/", "--help"}, Action::Help, "", {}, {}},
    {"version", {"--version"}, Action::Version, "", {}, {}},
    {"value joined", {"--device=/tmp/d"}, Action::Run, "", {{"device", "/tmp/d"}}, {}},
    {"value apart", {"--device", "/tmp/d", "x"}, Action::Run, "", {{"device", "/tmp/d"}}, {"x"}},
    {"empty joined value", {"--device="}, Action::Run, "", {{"device", ""}}, {}},
    {"value that looks like an option", {"--device", "--x"}, Action::Run, "", {{"device", "--x"}}, {}},
    {"flag and short alias", {"--verbose", "-p", "80"}, Action::Run, "", {{"verbose", ""}, {"port", "80"}}, {}},
    {"operands between options", {"a", "-v", "b"}, Action::Run, "", {{"verbose", ""}}, {"a", "b"}},
    {"dash alone is an operand", {"-"}, Action::Run, "", {}, {"-"}},
    {"double dash ends options", {"--", "--verbose"}, Action::Run, "", {}, {"--verbose"}},
    {"unknown long option", {"--colour"}, Action::UsageError, "unknown option --colour", {}, {}},
    {"unknown joined option", {"--colour=red"}, Action::UsageError, "unknown option --colour", {}, {}},
    {"unknown short option", {"-x"}, Action::UsageError, "unknown option -x", {}, {}},
    {"unknown address-like option", {"-http://a/"}, Action::UsageError, "unknown option -http://a/", {}, {}},
    {"missing value", {"--device"}, Action::UsageError, "--device needs DIR", {}, {}},
    {"missing short value", {"-p"}, Action::UsageError, "-p needs PORT", {}, {}},
    {"flag with value", {"--verbose=1"}, Action::UsageError, "--verbose takes no value", {}, {}},
    {"help with value", {"--help=yes"}, Action::UsageError, "--help takes no value", {}, {}},
    {"unknown before help", {"--nope", "--help"}, Action::UsageError, "unknown option --nope", {}, {}},
};

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses) {
    const Case& c = GetParam();
    // The words exclude the program's own name, which is why the "nothing" row passes an empty
    // list.
    Arguments got = ombrix::cli::ParseArguments(kProgram, c.words);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.error, c.error);
    // Other actions leave these two unchecked: "help after operand" lists no operands although one
    // word came before --help.
    if (c.action == Action::Run) {
        EXPECT_EQ(got.options, c.options);
        EXPECT_EQ(got.operands, c.operands);
    }
}

// A row is shown by its name in test output, not by its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// GoogleTest needs parameter names that are unique and made of letters, digits and underscores, so
// two row names must not become equal once ParamName has converted them.
INSTANTIATE_TEST_SUITE_P(Rows, CommandLineTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return ombrix::test::ParamName(info.param.name); });

// A plain TEST runs once in the suite CommandLineTest, apart from the rows, which run as
// Rows/CommandLineTest.
TEST(CommandLineTest, OptionsFirstLeavesLaterWordsToTheProgram) {
    // "--device d" is taken as an option, then "add" is the first operand. From there on even "-1"
    // and "--verbose" are passed through as operands.
    std::vector<std::string> words{"--device", "d", "add", "HKLM\\X", "/d", "-1", "--verbose"};
    Arguments got = ombrix::cli::ParseArguments(kOptionsFirst, words);
    ASSERT_EQ(got.action, Action::Run);
    EXPECT_EQ(got.Value("device"), "d");
    EXPECT_FALSE(got.Has("verbose"));
    EXPECT_EQ(got.operands, (std::vector<std::string>{"add", "HKLM\\X", "/d", "-1", "--verbose"}));
}

TEST(CommandLineTest, LastValueWins) {
    // Mixes the joined and the separate spelling, so that both are seen to set the same option.
    std::vector<std::string> words{"--port=1", "--port", "2"};
    Arguments got = ombrix::cli::ParseArguments(kProgram, words);
    EXPECT_EQ(got.Value("port"), "2");
    // An option that was not given yields a result that tests as false.
    EXPECT_FALSE(got.Value("device"));
}

TEST(CommandLineTest, VersionLineNamesProgramAndVersion) {
    std::string line = ombrix::cli::VersionLine("prog");
    // With start position 0, rfind can match at the very beginning and nowhere else, which makes
    // this a prefix test.
    EXPECT_EQ(line.rfind("prog (Ombrix) ", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Being longer than the prefix proves that some version text follows, without tying the test
    // to one version.
    EXPECT_GT(line.size(), std::string("prog (Ombrix) ").size());
}

}  // namespace
