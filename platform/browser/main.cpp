// iexplore: the device's browser as far as its helper objects see it, in a
// terminal or, with a display, in a window (window_form.cpp).
#include "browser_core.h"
#include "command_line.h"
#include "device_option.h"
#include "terminal_view.h"
#include "window_form.h"

#include <ce/windows.h>
#include <ce_internal/console.h>
#include <ce_internal/threads.h>
#include <ce_internal/web_activity.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kHelperWaitSeconds = 60;

constexpr const char* kHelp =
    "usage: iexplore [--device DIR] [--window | --terminal] [ADDRESS...]\n"
    "       iexplore --help | --version\n"
    "\n"
    "The device's browser, as its helper objects see it. It opens its main\n"
    "window (class \"IExplore\", 240x320), creates every class listed under\n"
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\\n"
    "Browser Helper Objects and hands each the browser as its site.\n"
    "\n"
    "It opens each ADDRESS in turn. In a terminal (standard input and output\n"
    "both on it) it then asks for more at the\n"
    "prompt \"iexplore> \": an address, the number of a link of the page shown,\n"
    "\"back\" or \"reload\"; Ctrl-D ends it. A helper's menus and boxes are\n"
    "answered at the same prompt. Without a terminal and without ADDRESS it\n"
    "reads such lines from standard input until its end.\n"
    "Addresses are trimmed of blanks; one without a scheme gets \"http://\".\n"
    "\n"
    "Each navigation first raises BeforeNavigate2 through every helper, then\n"
    "prints lines as things happen:\n"
    "  cancelled ADDRESS                    a helper took the link\n"
    "  menu: CHOICE | menu: dismissed       what the helper's menu was answered\n"
    "  box: [CAPTION] TEXT                  a box the helper showed\n"
    "  playing ADDRESS in player.exe (pid N)  the helper started the player\n"
    "  navigate ADDRESS                     the browser fetches it, then:\n"
    "  loaded ADDRESS (STATUS, N bytes)     an HTML page, followed by\n"
    "  page shown: TITLE, N links           and its links, numbered\n"
    "  saved DEVICE-PATH (N bytes)          anything else, saved into \\My Documents\n"
    "  failed ADDRESS: REASON               no answer, or an error status for a download\n"
    "On a terminal a fetch silent for 2 s, or a helper still at work, gets a\n"
    "status line saying what it waits for, and a download a progress line.\n"
    "Ctrl-C stops the fetch under way; with none it closes the browser.\n"
    "\n"
    "Addresses are fetched over HTTP; host names listed in the device's host\n"
    "table \\Windows\\hosts go to the address given there (port 80 assumed).\n"
    "A fetch gives up when the server has not answered a connection for 15 s\n"
    "or has sent nothing for 30 s. Before it exits the browser waits up to 60\n"
    "seconds for the threads its helpers started, then releases the helpers.\n"
    "\n"
    "  --device DIR   the device folder (default: $OMBRIX_DEVICE, else\n"
    "                 ~/.local/share/ombrix/device); it must exist\n"
    "  --window       open a browser window (the default when DISPLAY is set)\n"
    "  --terminal     stay in the terminal even with a display\n"
    "\n"
    "The window has an address bar, back, forward and reload, the page, the\n"
    "downloads with their progress and a status line; the helper's menus and\n"
    "boxes go up over the page. Every navigation the page makes raises\n"
    "BeforeNavigate2 first; every request goes through the device's network\n"
    "(host table and proxy). The window prints cancelled, navigate, menu,\n"
    "box and playing lines as above, and \"loaded ADDRESS (STATUS)\",\n"
    "\"downloading ADDRESS into DEVICE-PATH\", \"saved ...\" and \"failed ...\".\n"
    "An address \"javascript:...\" runs in the page shown. Closing the\n"
    "window (or SIGTERM) ends the browser.\n"
    "\n"
    "Exit status: 0, 1 when the last navigation failed, 2 on a usage error.\n";

constexpr const char* kGreeting =
    "Type an address, a link number, \"back\" or \"reload\"; Ctrl-D ends.\n";

// Ctrl-C: stops the browser's fetch under way, else the helpers' requests
// under way; a second Ctrl-C within 2 s, or one with nothing to stop,
// closes the browser.
void WatchInterrupts(sigset_t signals, BrowserCore* core, TerminalView* view) {
    constexpr auto kCloseWithin = std::chrono::seconds(2);
    std::optional<std::chrono::steady_clock::time_point> lastStop;
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) return;
        const auto now = std::chrono::steady_clock::now();
        const bool again = lastStop && now - *lastStop < kCloseWithin;
        std::string address = view->FetchUnderWay();
        if (!again && !address.empty()) {
            lastStop = now;
            view->Say("Ctrl-C: stopping the fetch of " + address + " (Ctrl-C again closes the browser)\n");
            core->StopFetch();
            continue;
        }
        if (!again) {
            const std::string server = ce::inet::LastServerContacted();
            if (int stopped = ce::inet::CancelAllRequests(); stopped > 0) {
                lastStop = now;
                view->Say("Ctrl-C: stopping the helper's request" + std::string(stopped > 1 ? "s" : "") + " to " +
                          server + " (Ctrl-C again closes the browser)\n");
                continue;
            }
        }
        int helpers = ce::LiveThreadCount();
        // Straight to the screen: the prompt is not to come back.
        std::string last = helpers ? "\nCtrl-C: closing the browser; " + std::to_string(helpers) +
                                         " helper request(s) under way are dropped\n"
                                   : std::string("\nCtrl-C: closing the browser\n");
        std::fflush(nullptr);
        if (write(STDOUT_FILENO, last.data(), last.size()) < 0) {
            // Nothing more to be done about it: the browser ends either way.
        }
        _exit(130);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr ombrix::cli::Option kOptions[] = {{"device", "DIR"}, {"window", ""}, {"terminal", ""}};
    const ombrix::cli::Program program{"iexplore", kHelp, kOptions};
    ombrix::cli::Arguments args;
    if (int done = ombrix::cli::ParseCommandLine(program, argc, argv, &args); done >= 0) return done;
    if (!ombrix::cli::UseDevice(program.name, args.Value("device"), false)) return 1;
    if (args.Has("window") && args.Has("terminal"))
        return ombrix::cli::UsageError(program.name, "--window and --terminal exclude each other");
    const char* display = std::getenv("DISPLAY");
    if (args.Has("window") || (!args.Has("terminal") && display && *display)) {
        int code = RunWindowForm(args.operands);
        if (code >= 0) return code;
        if (args.Has("window")) return 1;
        std::fprintf(stderr, "iexplore: no window; going on in the terminal\n");
    }

    // Ctrl-C is taken by one thread of ours; every thread started from here
    // on inherits the mask (programs the helpers start get it cleared).
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);

    // A person at a terminal: input and output both on it (in a script's
    // "$(iexplore ...)" nobody reads a prompt).
    const bool interactive = isatty(STDOUT_FILENO) && ce::console::Attach();
    TerminalView view(isatty(STDOUT_FILENO) != 0);
    BrowserCore core(view);
    if (!core.Open()) return 1;
    std::thread(WatchInterrupts, interrupts, &core, &view).detach();
    if (core.HelperCount() == 0) {
        std::fprintf(stderr,
                     "iexplore: no browser helper is registered on the device %s; it browses without one "
                     "(ombrix-install --device %s registers Ombrix)\n",
                     ombrix::cli::DeviceShown().c_str(), ombrix::cli::DeviceShown().c_str());
    }

    for (const std::string& address : args.operands) core.Post(address);
    std::thread reader;
    if (interactive) {
        reader = std::thread([&] {
            // The addresses given run first; the prompt waits behind them.
            std::promise<void> given;
            core.Post("", [&given] { given.set_value(); });
            given.get_future().wait();
            view.Say(kGreeting);
            std::string line;
            while (ce::console::ReadLine("iexplore> ", line)) {
                // The next prompt comes once this line's work is done.
                std::promise<void> done;
                core.Post(line, [&done] { done.set_value(); });
                done.get_future().wait();
            }
            core.PostQuit();
        });
    } else if (args.operands.empty()) {
        reader = std::thread([&] {
            std::string line;
            while (std::getline(std::cin, line)) core.Post(line);
            core.PostQuit();
        });
    } else {
        core.PostQuit();
    }

    core.Run();
    if (reader.joinable()) reader.join();
    if (interactive && ce::LiveThreadCount() > 0) view.Say("waiting for the helper to finish...\n");
    const int code = core.LastFailed() ? 1 : 0;
    core.Close(kHelperWaitSeconds);
    // Threads a helper started that still run end with the process, as on the
    // device; returning would run the exit handlers under them.
    if (ce::LiveThreadCount() > 0) ExitProcess(code);
    return code;
}
