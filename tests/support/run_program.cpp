/*
 * Runs a child with its three standard streams on pipes and collects what it prints. The strings
 * for its arguments and environment are built before the fork; afterwards one poll loop feeds the
 * input and drains both outputs, so that a child filling one output is not stuck while the other
 * is read. The loop ends when both outputs close or time runs out, and only then is the child
 * reaped and its status turned into an exit code.
 */
#include "run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ombrix::test {

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& input, int timeoutSeconds) {
    ProgramResult result;
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps the spare pipe ends out of the program. Otherwise it would hold the
    // write end of its own input and never see that input end. The dup2 copies do not carry the
    // flag.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) return result;

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // "PATH=/bin" gives "PATH"; an inherited entry is left out when the caller supplies the
        // same name.
        std::string name = entry.substr(0, entry.find('='));
        bool overridden = false;
        for (const auto& x : env)
            if (x.substr(0, x.find('=')) == name) overridden = true;
        if (!overridden) envStrings.push_back(entry);
    }
    for (const auto& x : env) envStrings.push_back(x);
    // These arrays point into envStrings and argCopy, which must not change or go away before
    // execve.
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        setpgid(0, 0);
        // No PATH search takes place, so args[0] has to be a path. On failure _exit gives 127
        // without running the test process's exit handlers.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or its reads would never reach end of
    // file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(inPipe[1]); close(outPipe[0]); close(errPipe[0]);
        return result;
    }
    // Writing to a child that has closed its input now fails with EPIPE and does not kill the
    // test. The setting covers the whole process and outlasts this call.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    if (input.empty()) { close(inPipe[1]); inPipe[1] = -1; }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1;
        if (outOpen) { fds[n] = {outPipe[0], POLLIN, 0}; outIdx = n++; }
        if (errOpen) { fds[n] = {errPipe[0], POLLIN, 0}; errIdx = n++; }
        if (inPipe[1] >= 0) { fds[n] = {inPipe[1], POLLOUT, 0}; inIdx = n++; }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            // The negative number addresses the process group the child made with setpgid, so its
            // own children in that group die too.
            kill(-pid, SIGKILL);
            break;
        }
        int r = poll(fds, n, static_cast<int>(left));
        if (r < 0 && errno != EINTR) break;
        char buf[65536];
        auto drain = [&](int idx, int fd, std::string& into, bool& open) {
            // A hang-up can arrive with data still in the pipe, so the stream counts as closed
            // only when read returns no bytes.
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) into.append(buf, static_cast<size_t>(got));
            else open = false;
        };
        drain(outIdx, outPipe[0], result.out, outOpen);
        drain(errIdx, errPipe[0], result.err, errOpen);
        if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = write(inPipe[1], input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            if (put <= 0 || written == input.size()) { close(inPipe[1]); inPipe[1] = -1; }
        }
    }
    if (inPipe[1] >= 0) close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A timeout reports -1 although the child died by SIGKILL; a child that SIGKILL ended in any
    // other way gives 128 + 9 = 137.
    if (result.timedOut) result.exitCode = -1;
    else if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

// Empty lines in the middle are kept, and a final line end adds none: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> OutputLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace ombrix::test
