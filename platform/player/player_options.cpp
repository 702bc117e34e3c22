#include "player_options.h"

#include <cstdlib>
#include <cstring>

namespace {

// "POS[,POS...]" as byte positions; false when any is not a position.
bool ParsePositions(const std::string& text, std::vector<filepos_t>& positions) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        long long value = strtoll(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || value < 0 || value > INT32_MAX)
            return false;
        positions.push_back(static_cast<filepos_t>(value));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !positions.empty();
}

}  // namespace

PlayerOptions ParsePlayerOptions(int argc, char** argv) {
    PlayerOptions options;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                options.error = word + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (word == "--help" || word == "-h") {
            options.help = true;
            return options;
        } else if (word == "--headless") {
            options.headless = true;
        } else if (word == "--exit-at-end") {
            options.exitAtEnd = true;
        } else if (word == "--probe") {
            options.mode = PlayerOptions::Mode::Probe;
        } else if (word == "--decode") {
            options.decode = true;
        } else if (word == "--seek") {
            if (!value(text)) return options;
            if (!ParsePositions(text, options.seeks)) {
                options.error = "--seek needs byte positions: POS[,POS...]";
                return options;
            }
        } else if (word == "--snapshot") {
            if (!value(text)) return options;
            char* end = nullptr;
            options.snapshotSeconds = strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || options.snapshotSeconds < 0) {
                options.error = "--snapshot needs a number of seconds";
                return options;
            }
            options.mode = PlayerOptions::Mode::Snapshot;
        } else if (word == "--exit-after") {
            if (!value(text)) return options;
            char* end = nullptr;
            long seconds = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || seconds <= 0 || seconds > 86400) {
                options.error = "--exit-after needs a number of seconds (1 to 86400)";
                return options;
            }
            options.exitAfterSeconds = static_cast<int>(seconds);
        } else {
            operands.push_back(word);
        }
    }
    if (options.mode == PlayerOptions::Mode::Snapshot) {
        if (operands.size() != 2) {
            options.error = "--snapshot needs SECONDS FILE.png ADDRESS";
            return options;
        }
        options.snapshotPath = operands[0];
        options.target = operands[1];
        return options;
    }
    std::string line;
    for (const std::string& operand : operands)
        line += (line.empty() ? "" : " ") + operand;
    // A shell association may quote the file name.
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
        line = line.substr(1, line.size() - 2);
    options.target = line;
    if (options.mode == PlayerOptions::Mode::Probe && options.target.empty())
        options.error = "--probe needs a FILE or ADDRESS";
    return options;
}

const char* PlayerUsage() {
    return "usage: player.exe [--headless] [--exit-at-end] [--exit-after SECONDS] [PLAYLIST|FILE|ADDRESS]\n"
           "       player.exe --probe [--decode] FILE|ADDRESS [--seek POS[,POS...]]\n"
           "       player.exe --snapshot SECONDS FILE.png FILE|ADDRESS\n";
}
