// iexplore: the device's browser as far as its helper objects see it, in a
// terminal or, with a display, in a window (window_form.cpp).
#include "browser_core.h"
#include "command_line.h"
#include "device_option.h"
#include "helper_objects.h"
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

// Runs the browser from start to exit, in a window when one is asked for or a display is set, else
// in the terminal. In the terminal, the main thread runs the core's loop while a reader thread
// posts lines to it and a third thread waits for Ctrl-C. Addresses from the command line are
// posted before the reader starts, so they come first. The loop ends through PostQuit, after which
// the reader is joined, the exit status is taken and the core is closed. SIGINT has to be blocked
// before any of these threads exist.
constexpr int kHelperWaitSeconds = 60;

// The text repeats values kept elsewhere, and they have to change together: the 60 seconds are
// kHelperWaitSeconds, the 2 s for a second Ctrl-C is kCloseWithin, and the greeting and the Ctrl-C
// messages are quoted from the code below.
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
    "both on it) it then says: Type an address, a link number, \"back\" or\n"
    "\"reload\"; Ctrl-D ends. It asks for more at the\n"
    "prompt \"iexplore> \": an address, the number of a link of the page shown,\n"
    "\"back\" or \"reload\"; Ctrl-D ends it. A helper's menus and boxes are\n"
    "answered at the same prompt. Without a terminal and without ADDRESS it\n"
    "reads such lines from standard input until its end.\n"
    "Addresses are trimmed of blanks; one without a scheme gets \"http://\";\n"
    "user info (\"user:password@\") is left out of an http address.\n"
    "\n"
    "Each navigation first raises BeforeNavigate2 through every helper, then\n"
    "prints lines as things happen:\n"
    "  cancelled ADDRESS                    a helper took the link\n"
    "  menu: CHOICE | menu: dismissed       what the helper's menu was answered\n"
    "  box: [CAPTION] TEXT                  a box the helper showed (on a terminal\n"
    "                                       it first waits: \"[ OK ]  (press Enter)\")\n"
    "  playing ADDRESS in player.exe (pid N)  the helper started the player\n"
    "  navigate ADDRESS                     the browser fetches it, then:\n"
    "  loaded ADDRESS (STATUS, N bytes)     an HTML page, followed by\n"
    "  page shown: TITLE, N links           and its links, numbered:\n"
    "     N  TEXT  <ADDRESS>                one line a link, the first 1000, then\n"
    "    ... and N more links, not listed\n"
    "  saved DEVICE-PATH (N bytes)          anything else, saved into \\My Documents\n"
    "  failed ADDRESS: REASON               no answer, an answer cut short, an error\n"
    "                                       status for a download, a full device, or\n"
    "                                       \"HOST is not on this device's host table\"\n"
    "What is typed at the prompt can also be answered with\n"
    "  no link N on this page (1-M)         a link number the page shown has not\n"
    "  no link N on this page (it has none)\n"
    "  not an address: TEXT                 a number such as -1 or 1.5, or one word\n"
    "                                       without a dot (\"localhost\" is an address)\n"
    "  no page to go back to | no page to reload\n"
    "The history changes only when a page is shown: a navigation that fails,\n"
    "is stopped, is taken by a helper or becomes a download leaves it, and the\n"
    "link numbers, as they were. A download is written to NAME.part and takes\n"
    "its name only once complete; an earlier file of that name stays until then.\n"
    "\n"
    "On a terminal a status line tells what is under way, in place:\n"
    "  fetching HOST\u2026 N s                  a fetch silent for 2 s, or a helper's\n"
    "                                       request (\"the helper is at work\u2026 N s\");\n"
    "                                       it stops while a box or menu waits\n"
    "  N MB of M MB (P%), R kB/s, S s left  a download's progress\n"
    "Ctrl-C stops the browser's fetch under way, else the helper's requests\n"
    "under way (the helper reports them as failed), saying\n"
    "  Ctrl-C: stopping the fetch of ADDRESS (Ctrl-C again closes the browser)\n"
    "  Ctrl-C: stopping the helper's request to HOST (Ctrl-C again closes the browser)\n"
    "and the prompt comes back. A second Ctrl-C within 2 s, or one with nothing\n"
    "to stop, closes the browser (exit status 130):\n"
    "  Ctrl-C: closing the browser[; N helper request(s) under way are dropped]\n"
    "At Ctrl-D, with a helper still at work: \"waiting for the helper to finish...\"\n"
    "On standard error: \"iexplore: no browser helper is registered on the\n"
    "device DIR ...\", \"iexplore: helper threads still running after 60\n"
    "seconds; closing anyway\", \"iexplore: no window; going on in the terminal\".\n"
    "\n"
    "Addresses are fetched over HTTP through the device's network, as the\n"
    "helpers fetch: the Connection Manager's proxy (HKLM\\Comm\\ConnMgr\\Proxy\n"
    "\"HttpProxy\") when one is set, else host names listed in the device's host\n"
    "table \\Windows\\hosts go to the address given there (port 80 assumed).\n"
    "An offline device (a line \"offline\" in the host table, or HKLM\\Comm\\ConnMgr\n"
    "\"Offline\" = 1) refuses every other host before looking it up.\n"
    "A fetch gives up when the server has sent nothing for 120 s.\n"
    "Before it exits the browser waits up to 60\n"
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
        // sigwait takes a pending signal instead of letting a handler run, so this is an ordinary
        // thread that may lock, allocate and print. It depends on the signal being blocked in
        // every thread, which main sees to.
        if (sigwait(&signals, &signal) != 0) return;
        const auto now = std::chrono::steady_clock::now();
        // Measured on the steady clock, so a change of the device's time does not matter. After a
        // stop at 10.0 s, a press at 11.9 s closes the browser, while one at 12.0 s counts as a
        // first press again.
        const bool again = lastStop && now - *lastStop < kCloseWithin;
        std::string address = view->FetchUnderWay();
        if (!again && !address.empty()) {
            // Set only where something is stopped. A press that finds nothing to stop goes
            // straight on to the closing code below.
            lastStop = now;
            view->Say("Ctrl-C: stopping the fetch of " + address + " (Ctrl-C again closes the browser)\n");
            core->StopFetch();
            continue;
        }
        if (!again) {
            // Asked before the cancel, while the requests are still under way. One name serves for
            // them all: with three requests stopped, the message says "requests" and gives only
            // the server contacted last.
            const std::string server = ce::inet::LastServerContacted();
            // A count of zero is no stop: control then falls through to closing the browser.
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
        // _exit does not flush stdio, so buffered output is written out here. That also puts it
        // ahead of the last message, which goes past stdio.
        std::fflush(nullptr);
        if (write(STDOUT_FILENO, last.data(), last.size()) < 0) {
            // Nothing more to be done about it: the browser ends either way.
        }
        // 130 is 128 plus 2, the number of SIGINT, as shells report it. _exit skips exit handlers
        // and static destructors, which would otherwise run while the main, reader and helper
        // threads are still at work; core.Close is not reached either.
        _exit(130);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr ombrix::cli::Option kOptions[] = {{"device", "DIR"}, {"window", ""}, {"terminal", ""}};
    const ombrix::cli::Program program{"iexplore", kHelp, kOptions};
    ombrix::cli::Arguments args;
    // A result of zero or more is a finished run's exit status; a negative one means go on.
    if (int done = ombrix::cli::ParseCommandLine(program, argc, argv, &args); done >= 0) return done;
    if (!ombrix::cli::UseDevice(program.name, args.Value("device"), false)) return 1;
    if (args.Has("window") && args.Has("terminal"))
        return ombrix::cli::UsageError(program.name, "--window and --terminal exclude each other");
    const char* display = std::getenv("DISPLAY");
    // --terminal wins over a display, and a DISPLAY that is set but empty counts as none.
    if (args.Has("window") || (!args.Has("terminal") && display && *display)) {
        // A negative code means that no window came up. With --window that ends the run with
        // status 1; when the window was only the default, the terminal takes over. This path comes
        // before the signal mask, so the Ctrl-C handling below belongs to the terminal alone.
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
    // Has to stand before the view, the core and the watcher are set up. In a thread started
    // earlier SIGINT would stay unblocked, and its default action would end the process before
    // sigwait saw it.
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);

    // A person at a terminal: input and output both on it (in a script's
    // "$(iexplore ...)" nobody reads a prompt).
    const bool interactive = isatty(STDOUT_FILENO) && ce::console::Attach();
    // The view is told about standard output alone, while interactive needs the input as well.
    // With lines piped in and output on a terminal, the view still knows it has a terminal, though
    // no prompt is shown.
    TerminalView view(isatty(STDOUT_FILENO) != 0);
    // Declared after the view it refers to, so that it is destroyed first.
    BrowserCore core(view);
    if (!core.Open()) return 1;
    // Detached because its loop ends only when sigwait fails or the process exits; a join would
    // hang at a normal end.
    std::thread(WatchInterrupts, interrupts, &core, &view).detach();
    // The advice holds only for a registry that was read and lists no helper.
    if (core.HelperCount() == 0 && HelperListReadable()) {
        std::fprintf(stderr,
                     "iexplore: no browser helper is registered on the device %s; it browses without one "
                     "(ombrix-install --device %s registers Ombrix)\n",
                     ombrix::cli::DeviceShown().c_str(), ombrix::cli::DeviceShown().c_str());
    }

    // Posted before the reader thread exists, so nothing typed can get ahead of them. They wait in
    // the core until Run below.
    for (const std::string& address : args.operands) core.Post(address);
    std::thread reader;
    if (interactive) {
        reader = std::thread([&] {
            // The addresses given run first; the prompt waits behind them.
            std::promise<void> given;
            // An empty line serves as a marker: its callback fires once the addresses posted ahead
            // of it are done. The promise is captured by reference, which holds because this
            // thread waits before leaving the scope.
            core.Post("", [&given] { given.set_value(); });
            given.get_future().wait();
            view.Say(kGreeting);
            std::string line;
            // ReadLine gives false at the end of the input, which is Ctrl-D at a terminal, and the
            // loop then leads to PostQuit.
            while (ce::console::ReadLine("iexplore> ", line)) {
                // The next prompt comes once this line's work is done.
                std::promise<void> done;
                // A promise can be fulfilled only once, so each line gets its own. The wait also
                // keeps the reader off the terminal while a helper's menu or box for this line
                // needs an answer at the prompt.
                core.Post(line, [&done] { done.set_value(); });
                done.get_future().wait();
            }
            core.PostQuit();
        });
    } else if (args.operands.empty()) {
        // With no prompt to hold back, lines are posted as fast as they are read and the core
        // works through them in order. The quit is posted last, behind them all.
        reader = std::thread([&] {
            std::string line;
            while (std::getline(std::cin, line)) core.Post(line);
            core.PostQuit();
        });
    } else {
        // With addresses given and no one at a terminal, standard input is not read. Two addresses
        // in a script are opened in turn, then the quit queued behind them ends the run.
        core.PostQuit();
    }

    // Blocks the main thread until the quit posted by one of the three branches above is reached.
    core.Run();
    // In the last branch no reader was started, hence the test. Otherwise the join is required:
    // destroying a joinable std::thread ends the program, and the reader uses core and view by
    // reference.
    if (reader.joinable()) reader.join();
    if (interactive && ce::LiveThreadCount() > 0) view.Say("waiting for the helper to finish...\n");
    // Taken before Close, so the status tells of the last navigation and not of anything that
    // happens while closing.
    const int code = core.LastFailed() ? 1 : 0;
    // Waits at most this long for helper threads, so the count has to be asked again afterwards.
    core.Close(kHelperWaitSeconds);
    // Threads a helper started that still run end with the process, as on the
    // device; returning would run the exit handlers under them.
    if (ce::LiveThreadCount() > 0) ExitProcess(code);
    // Reached only with no helper thread left, so the core, then the view, can be destroyed in the
    // ordinary way.
    return code;
}
