/*
 * Turns the command line into a PlayerOptions in three passes. The arguments are first regrouped
 * into words, so that a path with blanks becomes one operand; the command-line parser then matches
 * the words against the option table; last, the values are converted, held to their ranges and
 * checked against each other. The answer is -1 when the options are filled in and the program
 * should go on, otherwise the value the parser or the usage error gave. A refusal can leave the
 * options partly filled.
 */
#include "player_options.h"

#include <command_line.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kName = "player.exe";

constexpr std::string_view kHelp =
    "usage: player.exe [--headless] [--exit-at-end] [--exit-after SECONDS] [--device DIR]\n"
    "                  [PLAYLIST|FILE|ADDRESS]\n"
    "       player.exe --probe [--decode] FILE|ADDRESS [--seek POS[,POS...]]\n"
    "       player.exe --snapshot SECONDS FILE.png FILE|ADDRESS\n"
    "\n"
    "The media player of the device. Opens its main window (class \"TCPMP_Win\",\n"
    "title \"TCPMP\") and plays the first entry of PLAYLIST (a .m3u file: a device\n"
    "path such as \\My Documents\\video.m3u, or a host path), or the FLV FILE or\n"
    "http:// ADDRESS itself: the FLV plug-in reads the streams, libavcodec\n"
    "decodes them. With a display (DISPLAY set) the pictures show in a window\n"
    "titled \"TCPMP\" and the sound plays; keys: space pause, left/right 10 s back\n"
    "or forward, f full screen, q or Esc close. Without one, or with --headless,\n"
    "it decodes in real time with the sound going to no device, and shows its\n"
    "position on a terminal (\"waiting for data\u2026\" while the stream stalls). It\n"
    "stays up until its window is closed (WM_CLOSE, or q). When its input cannot be\n"
    "opened or played, or stops before its end, it says why on standard error\n"
    "(\"player.exe: cannot play ADDRESS: REASON\") and in its window, and exits 1.\n"
    "What it does goes to player.log in its own folder.\n"
    "\n"
    "  --headless            no window and no sound device, even with a display\n"
    "  --exit-at-end         close when the stream has ended\n"
    "  --exit-after SECONDS  close after SECONDS\n"
    "  --device DIR          the device folder (else OMBRIX_DEVICE); must exist\n"
    "                        (playing needs it; --probe and --snapshot only when named)\n"
    "  --probe               print the streams and packets instead of playing:\n"
    "                        \"stream ...\" lines, \"packet audio|video time=T size=N\n"
    "                        key=0|1\" lines and \"end RESULT\"\n"
    "  --decode              with --probe: one line per decoded frame instead,\n"
    "                        \"frame video|audio pts=MS md5=HEX\", the MD5 that\n"
    "                        ffmpeg -f framemd5 prints for that frame\n"
    "  --seek POS[,POS...]   with --probe: then seek to each byte position and print\n"
    "                        \"seek TARGET -> POSITION\" and what is found there\n"
    "  --snapshot SECONDS    write the picture shown at SECONDS as FILE.png and exit\n"
    "  --help                show this text\n"
    "  --version             show the version\n";

// Read by the parser and also by Words, which takes a non-empty second field to mean that the next
// word is a value. Without that field, the value of an option would be taken for the start of the
// operand.
constexpr ombrix::cli::Option kOptions[] = {
    {"headless", ""}, {"exit-at-end", ""}, {"exit-after", "SECONDS"}, {"device", "DIR"}, {"probe", ""},
    {"decode", ""},   {"seek", "POS"},     {"snapshot", "SECONDS"},
};

// The command line as the parser's words. --probe and --snapshot come from
// a shell and keep their words. A command to play may come from the device,
// as one string: options one word each (and the value of one that takes a
// value), then everything else is one operand, blanks and all.
std::vector<std::string> Words(int argc, char** argv) {
    std::vector<std::string> given(argv + 1, argv + argc);
    // One such word anywhere keeps the whole command as the shell split it. --snapshot is matched
    // as a prefix, so --snapshot=5 counts too; --probe has to be the whole word.
    for (const std::string& word : given)
        if (word == "--probe" || word.rfind("--snapshot", 0) == 0)
            return given;
    // Joining with one blank makes a path that came as two arguments and one that came inside a
    // single string look the same. Blanks within an argument are kept as they are.
    std::string line;
    for (const std::string& word : given)
        line += (line.empty() ? "" : " ") + word;
    // For example, --headless --exit-after 30 \My Documents\a.m3u gives four words: the two
    // options, 30, and the path with its blank.
    std::vector<std::string> words;
    size_t pos = 0;
    bool valueNext = false;
    for (;;) {
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string::npos)
            return words;
        // A word due as a value is taken even when it starts with a dash; otherwise the first word
        // without a dash starts the operand.
        if (!valueNext && line[pos] != '-')
            break;
        // The last word has no blank after it, so the search gives npos and the minimum brings
        // that back to the end of the line.
        size_t end = std::min(line.find(' ', pos), line.size());
        std::string word = line.substr(pos, end - pos);
        pos = end;
        words.push_back(word);
        if (valueNext) {
            valueNext = false;
            continue;
        }
        // The marker itself is already among the words, so the parser sees it too, and what
        // follows is the operand even if it starts with a dash.
        if (word == "--")
            break;
        // Only the bare name matches: after --exit-after=30 no separate value is expected.
        for (const auto& option : kOptions)
            if (word == "--" + std::string(option.name) && !option.argument.empty())
                valueNext = true;
    }
    std::string rest = line.substr(pos);
    // If nothing but blanks is left, as after a closing --, this erases the whole string and the
    // next line has nothing to trim.
    rest.erase(0, rest.find_first_not_of(' '));
    rest.erase(rest.find_last_not_of(' ') + 1);
    if (rest.empty())
        return words;
    // A shell association may quote the file name.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    words.push_back(rest);
    return words;
}

// "POS[,POS...]" as byte positions; false when any is not a position.
bool ParsePositions(const std::string& text, std::vector<filepos_t>& positions) {
    size_t start = 0;
    // The test lets `start` equal the size, so a comma at the end yields one more, empty item and
    // the text is refused: "0,4096" gives two positions, "0," fails. Positions read before a bad
    // item stay in the vector.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        // A number too large for long long comes back as its limit, which the INT32_MAX test then
        // refuses.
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

int ParsePlayerOptions(int argc, char** argv, PlayerOptions& options) {
    const ombrix::cli::Program program{kName, kHelp, kOptions};
    std::vector<std::string> words = Words(argc, argv);
    // These pointers lead into the strings of `words`, which must not be changed or destroyed
    // while the array is in use. Words left out the program name, so it goes back in front here.
    std::vector<char*> wordArgs = {argv[0]};
    for (std::string& word : words)
        wordArgs.push_back(word.data());
    ombrix::cli::Arguments args;
    if (int done = ombrix::cli::ParseCommandLine(program, static_cast<int>(wordArgs.size()), wordArgs.data(), &args);
        done >= 0)
        return done;
    auto refuse = [](const std::string& reason) { return ombrix::cli::UsageError(kName, reason); };

    options.headless = args.Has("headless");
    options.exitAtEnd = args.Has("exit-at-end");
    options.decode = args.Has("decode");
    options.device = args.Value("device").value_or("");
    // A missing option and an empty value both read as "" above, so only the test for presence
    // tells them apart.
    if (args.Has("device") && options.device.empty())
        return refuse("--device needs DIR");
    if (auto text = args.Value("exit-after")) {
        char* end = nullptr;
        // Text after the digits, as in "10s", leaves `end` short of the terminator and is refused;
        // an overflowing number becomes the largest long and fails the upper limit.
        long seconds = std::strtol(text->c_str(), &end, 10);
        if (text->empty() || *end != '\0' || seconds <= 0 || seconds > 86400)
            return refuse("--exit-after needs a number of seconds (1 to 86400): " + *text);
        options.exitAfterSeconds = static_cast<int>(seconds);
    }
    if (auto text = args.Value("seek"); text && !ParsePositions(*text, options.seeks))
        return refuse("--seek needs byte positions POS[,POS...]: " + *text);
    if (auto text = args.Value("snapshot")) {
        char* end = nullptr;
        options.snapshotSeconds = strtod(text->c_str(), &end);
        // Written as a negated comparison so that "nan", which strtod accepts, is refused as well.
        // Zero and fractions such as 12.5 pass.
        if (text->empty() || *end != '\0' || !(options.snapshotSeconds >= 0) || options.snapshotSeconds > 86400)
            return refuse("--snapshot needs a number of seconds: " + *text);
        options.mode = PlayerOptions::Mode::Snapshot;
    }
    // Comes after --snapshot has set the mode, since the clash is found by looking at that mode.
    if (args.Has("probe")) {
        if (options.mode == PlayerOptions::Mode::Snapshot)
            return refuse("--probe and --snapshot do not go together");
        options.mode = PlayerOptions::Mode::Probe;
    }
    // Needs the final mode, so it follows both options that set it. When --decode and --seek are
    // both given, the message names --decode.
    if (options.mode != PlayerOptions::Mode::Probe && (options.decode || !options.seeks.empty()))
        return refuse(std::string(options.decode ? "--decode" : "--seek") + " goes with --probe");
    // SECONDS is the value of --snapshot, which leaves exactly two operands there. The other modes
    // take the first operand and pass over any further ones.
    switch (options.mode) {
        case PlayerOptions::Mode::Snapshot:
            if (args.operands.size() != 2)
                return refuse("--snapshot needs SECONDS FILE.png FILE|ADDRESS");
            options.snapshotPath = args.operands[0];
            options.target = args.operands[1];
            break;
        case PlayerOptions::Mode::Probe:
            if (args.operands.empty())
                return refuse("--probe needs FILE|ADDRESS");
            options.target = args.operands[0];
            break;
        case PlayerOptions::Mode::Play:
            if (args.operands.empty())
                return refuse("no PLAYLIST, FILE or ADDRESS to play");
            options.target = args.operands[0];
            break;
    }
    return -1;
}
