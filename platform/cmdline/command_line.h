// The command-line conventions every program of the platform follows:
// --help prints the program's help on standard output and exits 0;
// --version prints one line with the project's version; an option's value
// comes as --opt=value or --opt value; anything wrong with the command line
// is one line on standard error and exit status 2.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix::cli {

// Exit status of a usage error.
inline constexpr int kUsageExit = 2;

// One option a program takes: --name, optionally also -c.
struct Option {
    std::string_view name;      // long name without the dashes ("device")
    std::string_view argument;  // what its value is called ("DIR"); empty for a flag
    char shortName = 0;         // a one-letter alias ('v' for -v), 0 for none
};

// What a program does with its command line.
struct Program {
    std::string_view name;  // as it calls itself in messages ("iexplore")
    std::string_view help;  // the whole --help text
    std::span<const Option> options;
    // Options only before the first operand: later words, even ones that
    // start with "-", are operands (reg's own "/v" syntax, say).
    bool optionsFirst = false;
};

// The command line after parsing.
struct Arguments {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    std::string error;  // the usage error's reason, for UsageError
    std::vector<std::pair<std::string, std::string>> options;  // long name, value ("" for flags), in order
    std::vector<std::string> operands;

    // True when the option was given.
    bool Has(std::string_view name) const;
    // The value the option was last given, if it was.
    std::optional<std::string> Value(std::string_view name) const;
};

// Parses the words after the program's name. "--" ends the options; "-" on
// its own is an operand.
Arguments ParseArguments(const Program& program, std::span<const std::string> words);

// Parses argv and handles what needs no program: prints the help or the
// version (returns 0), or the usage error (returns kUsageExit). Returns -1
// when the program should run with `*out`.
int ParseCommandLine(const Program& program, int argc, char** argv, Arguments* out);

// Reports a usage error the program found itself ("missing ADDRESS", say)
// as one line on standard error; returns kUsageExit.
int UsageError(std::string_view program, std::string_view reason);

// "NAME (Ombrix) VERSION", the --version line.
std::string VersionLine(std::string_view program);

}  // namespace ombrix::cli
