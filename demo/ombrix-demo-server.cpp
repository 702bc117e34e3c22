// ombrix-demo-server: the loopback web of video services that the demo and
// people trying the system by hand point a device at.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "command_line.h"
#include "demo_clips.h"
#include "demo_links.h"
#include "site_simulator.h"

namespace {

// Handed to ParseCommandLine through the program record in main. The options, printed lines and
// exit status it promises are set separately in main, so a change there needs one here.
constexpr const char* kHelp =
    "usage: ombrix-demo-server [--port PORT] [--hosts-file FILE] [-v]\n"
    "       ombrix-demo-server --list\n"
    "       ombrix-demo-server --help | --version\n"
    "\n"
    "Serves believable pages of every video service Ombrix knows on 127.0.0.1:\n"
    "video pages, their redirects and FLV streams, told apart by the Host\n"
    "header. A device reaches it through its host table \\Windows\\hosts.\n"
    "Each stream host serves a clip made with ffmpeg at start-up: a few\n"
    "seconds of FLV1 video with the service's name drawn in, and a tone.\n"
    "\n"
    "  --port PORT        listen on PORT (default: a free port)\n"
    "  --hosts-file FILE  write FILE with one \"127.0.0.1:PORT HOST\" line per\n"
    "                     served host; give <device>/Windows/hosts to point a\n"
    "                     device at the server\n"
    "  -v, --verbose      print \"HOST PATH STATUS\" for each request\n"
    "  --list             print the demo links, one per kind of site, as\n"
    "                     SITE<TAB>ACTION<TAB>LINK lines (ACTION: what the demo\n"
    "                     answers in the menu) and exit\n"
    "\n"
    "Once listening it prints \"listening on 127.0.0.1:PORT\" and runs until\n"
    "SIGINT or SIGTERM. A port another server holds is refused (exit 1).\n"
    "The start page http://www.ombrix-demo.test/ links every demo video page.\n";

// Writes the host table lines that send every served host to the server.
bool WriteHostsFile(const std::string& file, const ombrix::sim::SiteSimulator& simulator) {
    // Cleared so that main can tell a system error of this write from an older one; if it is still
    // 0 after a failure, main prints "write failed".
    errno = 0;
    // Truncation drops what FILE held before, so afterwards it lists this server's hosts alone.
    std::ofstream hosts(file, std::ios::trunc);
    // Asks the simulator for its port instead of using the option, because --port may be absent or
    // 0. That is why main calls this only after start() has succeeded.
    for (const std::string& host : simulator.routes().hosts())
        hosts << "127.0.0.1:" << simulator.port() << " " << host << "\n";
    // Closing flushes the buffer, so an error such as a full disk may show only now; the test has
    // to come after it. A failed open is caught there too, as the stream stays failed.
    hosts.close();
    return !hosts.fail();
}

void PrintLinks() {
    for (const ombrix::demo::DemoLink& link : ombrix::demo::DemoLinks()) {
        // A string_view need not end in a null, so each field is printed with its length as
        // precision, which printf takes as an int. One row comes out as Guba, tab, save, tab,
        // link.
        std::printf("%.*s\t%.*s\t%.*s\n", static_cast<int>(link.site.size()), link.site.data(),
                    static_cast<int>(ActionName(link.action).size()), ActionName(link.action).data(),
                    static_cast<int>(link.link.size()), link.link.data());
    }
}

// The port named by `text`, or -1 when it is no port number.
int ParsePort(const char* text) {
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // An empty text needs its own test, because strtol then leaves end on the terminator as it
    // does after a full number. "80x" stops at the x and is refused; a number too big for long
    // comes back as the limit and fails the range test. 0 passes.
    if (*text == '\0' || *end != '\0' || port < 0 || port > 65535)
        return -1;
    return static_cast<int>(port);
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr ombrix::cli::Option kOptions[] = {
        {"port", "PORT"}, {"hosts-file", "FILE"}, {"list", ""}, {"verbose", "", 'v'}};
    const ombrix::cli::Program program{"ombrix-demo-server", kHelp, kOptions};
    ombrix::cli::Arguments args;
    // A result of 0 or more is the exit status to finish with; a negative one means carry on.
    if (int done = ombrix::cli::ParseCommandLine(program, argc, argv, &args); done >= 0) return done;
    if (!args.operands.empty()) return ombrix::cli::UsageError(program.name, "unexpected argument " + args.operands[0]);
    // Answered before any signal, clip or socket work, so listing starts no ffmpeg and takes no
    // port.
    if (args.Has("list")) {
        PrintLinks();
        return 0;
    }
    // 0 asks for a free port; the one really taken is read back from simulator.port().
    int port = 0;
    if (auto text = args.Value("port")) {
        port = ParsePort(text->c_str());
        if (port < 0) return ombrix::cli::UsageError(program.name, "no port number: " + *text);
    }
    const std::string hostsFile = args.Value("hosts-file").value_or("");

    // The signals wait for sigwait below; the server's threads, started
    // after this, inherit the mask and never take them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Without the block, either signal would end the process by its default action, and the
    // destructors of the simulator and the clips would not run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The clips outlive the server, whose threads hand them out.
    ombrix::demo::DemoClips clips;
    // Declared after clips and so destroyed before it, on the early returns as well; the callback
    // set below holds a reference to clips.
    ombrix::sim::SiteSimulator simulator;
    clips.start(simulator.routes().streamHosts());
    simulator.setClips([&clips](const std::string& host) { return clips.clipFor(host); });
    // Lets the message below tell a system error from a start that failed without setting errno.
    errno = 0;
    if (!simulator.start(port)) {
        std::fprintf(stderr, "ombrix-demo-server: cannot listen on 127.0.0.1:%d: %s\n", port,
                     errno ? std::strerror(errno) : "no port to be had");
        return 1;
    }
    if (args.Has("verbose")) {
        simulator.setRequestLog([](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    }
    // Comes before the "listening" line, so whoever waits for that line finds the file complete.
    if (!hostsFile.empty() && !WriteHostsFile(hostsFile, simulator)) {
        std::fprintf(stderr, "ombrix-demo-server: cannot write %s: %s\n", hostsFile.c_str(),
                     errno ? std::strerror(errno) : "write failed");
        return 1;
    }
    // Flushed at once because stdout is block buffered when it is a pipe, and a waiting program
    // would not see the line.
    std::printf("listening on 127.0.0.1:%d\n", simulator.port());
    std::fflush(stdout);

    int signal = 0;
    // The main thread sleeps here until one of the two blocked signals arrives; the set holds no
    // others, so whatever is not SIGINT is SIGTERM.
    sigwait(&stopSignals, &signal);
    std::printf("stopped (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
