// The platform programs' command-line parser (see command_line.h).
#include "command_line.h"

#include <cstdio>

namespace ombrix::cli {
namespace {

const Option* FindLong(const Program& program, std::string_view name) {
    for (const Option& option : program.options)
        if (option.name == name) return &option;
    return nullptr;
}

// An option whose shortName is 0 has no alias; the first test keeps it from matching even if
// `letter` were 0.
const Option* FindShort(const Program& program, char letter) {
    for (const Option& option : program.options)
        if (option.shortName != 0 && option.shortName == letter) return &option;
    return nullptr;
}

Arguments Refuse(std::string reason) {
    Arguments result;
    result.action = Arguments::Action::UsageError;
    result.error = std::move(reason);
    return result;
}

}  // namespace

bool Arguments::Has(std::string_view name) const {
    for (const auto& [option, value] : options)
        if (option == name) return true;
    return false;
}

// Runs through the whole list without stopping, so the last occurrence wins: after --device=a
// --device=b the answer is "b". A flag that was given yields an empty string, not nullopt.
std::optional<std::string> Arguments::Value(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [option, value] : options)
        if (option == name) found = value;
    return found;
}

Arguments ParseArguments(const Program& program, std::span<const std::string> words) {
    Arguments result;
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // The size test comes first because word[0] here and word[1] below need two characters; it
        // also makes "-" and an empty word operands.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            result.operands.push_back(word);
            // From here on even "--" is kept as an operand, since the test above catches it first.
            if (program.optionsFirst) optionsEnded = true;
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const Option* option = nullptr;
        std::string shown;  // the option as typed, for messages
        std::optional<std::string> inlineValue;
        if (word[1] == '-') {
            std::string_view body = std::string_view(word).substr(2);
            size_t equals = body.find('=');
            // Without '=' `equals` is npos and substr takes the whole body. Only the first '='
            // splits, so --opt=a=b gives the value "a=b", and --opt= gives an empty value, which
            // still counts as one.
            std::string_view name = body.substr(0, equals);
            if (equals != std::string_view::npos) inlineValue = std::string(body.substr(equals + 1));
            shown = "--" + std::string(name);
            // Checked before the program's own options, but only when the loop gets here: an
            // unknown option earlier on the line is refused first.
            if (name == "help" || name == "version") {
                if (inlineValue) return Refuse(shown + " takes no value");
                // The first of them wins, as the rest of the line no longer matters.
                result.action = name == "help" ? Arguments::Action::Help : Arguments::Action::Version;
                return result;
            }
            option = FindLong(program, name);
        } else {
            shown = word;
            if (word == "-h") {
                result.action = Arguments::Action::Help;
                return result;
            }
            // Short options are neither bundled nor joined to a value: -vx leaves `option` null
            // and is refused as unknown.
            if (word.size() == 2) option = FindShort(program, word[1]);
        }
        if (!option) return Refuse("unknown option " + shown);
        std::string value;
        if (option->argument.empty()) {
            if (inlineValue) return Refuse(shown + " takes no value");
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < words.size()) {
            // Takes the next word as it stands, even one starting with '-', and steps past it so
            // the loop does not parse it again.
            value = words[++i];
        } else {
            return Refuse(shown + " needs " + std::string(option->argument));
        }
        // Stored under the long name even when typed as a letter, so Has and Value are asked with
        // long names only.
        result.options.emplace_back(std::string(option->name), std::move(value));
    }
    return result;
}

int ParseCommandLine(const Program& program, int argc, char** argv, Arguments* out) {
    // With argc 0 both ends are argv itself, which gives an empty list instead of skipping a
    // program name that is not there.
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    *out = ParseArguments(program, words);
    switch (out->action) {
    case Arguments::Action::Help:
        std::fwrite(program.help.data(), 1, program.help.size(), stdout);
        // Buffered output may fail only when flushed, so a full disk, say, ends in status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    case Arguments::Action::Version:
        std::printf("%s\n", VersionLine(program.name).c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    case Arguments::Action::UsageError:
        return UsageError(program.name, out->error);
    case Arguments::Action::Run:
        break;
    }
    return -1;
}

int UsageError(std::string_view program, std::string_view reason) {
    // A string_view need not end in a null character, so each is printed with its length as the
    // precision.
    std::fprintf(stderr, "%.*s: %.*s (try '%.*s --help')\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(reason.size()), reason.data(), static_cast<int>(program.size()), program.data());
    return kUsageExit;
}

std::string VersionLine(std::string_view program) {
    return std::string(program) + " (Ombrix) " + OMBRIX_VERSION;
}

}  // namespace ombrix::cli
