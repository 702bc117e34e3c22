#include "player_options.h"

#include <cstdlib>

namespace {

// The next blank-separated word of `text` from `pos`, which moves past it.
std::string NextWord(const std::string& text, size_t& pos) {
    size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string::npos) {
        pos = text.size();
        return {};
    }
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    pos = end;
    return text.substr(start, end - start);
}

}  // namespace

PlayerOptions ParsePlayerOptions(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    PlayerOptions options;
    size_t pos = 0;
    for (;;) {
        size_t before = pos;
        std::string word = NextWord(line, pos);
        if (word == "--help" || word == "-h") {
            options.help = true;
            return options;
        }
        if (word == "--exit-after") {
            std::string value = NextWord(line, pos);
            char* end = nullptr;
            long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || seconds <= 0 || seconds > 86400) {
                options.error = "--exit-after needs a number of seconds (1 to 86400)";
                return options;
            }
            options.exitAfterSeconds = static_cast<int>(seconds);
            continue;
        }
        pos = before;
        break;
    }
    size_t start = line.find_first_not_of(' ', pos);
    if (start == std::string::npos) return options;
    std::string path = line.substr(start);
    // A shell association may quote the file name.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    options.playlist = path;
    return options;
}

const char* PlayerUsage() {
    return "usage: player.exe [--exit-after SECONDS] [PLAYLIST]\n"
           "       player.exe --probe FILE|ADDRESS [--seek POS[,POS...]]\n"
           "\n"
           "The media player stand-in of the device. Opens its main window (class\n"
           "\"TCPMP_Win\", title \"TCPMP\"), plays the first entry of PLAYLIST (a device\n"
           "path such as \\My Documents\\video.m3u, or a host path) and stays up until\n"
           "the window is closed or SECONDS have passed. What it does goes to\n"
           "player.log in its own folder.\n"
           "\n"
           "With --probe it opens no window: it prints one line per stream of the\n"
           "FLV file or http:// address (\"stream audio ...\" / \"stream video ...\"),\n"
           "one per packet (\"packet audio|video time=T size=N key=0|1\") and\n"
           "\"end RESULT\"; with --seek it then seeks to each byte position and prints\n"
           "\"seek TARGET -> POSITION\" and the packet found there.\n"
           "\n"
           "  --exit-after SECONDS  close the window after SECONDS\n"
           "  --probe               print the streams and packets instead of playing\n"
           "  --seek POS[,POS...]   with --probe: seek to each byte position\n"
           "  --help                show this text\n";
}
