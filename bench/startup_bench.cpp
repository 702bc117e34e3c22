// Start-up of whole programs against /bin/true's: each command is started
// and waited for many times, the commands taking turns so that a busy
// machine weighs on all alike; prints each one's median wall and CPU time
// and its ratio to the first command's.
//   startup_bench RUNS 'COMMAND ARGS' 'COMMAND ARGS' ...   (first: the yardstick)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string text;
    std::vector<std::string> words;
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the command once, its output thrown away; false when it cannot start.
bool RunOnce(Command& command, const posix_spawn_file_actions_t& quiet) {
    std::vector<char*> argv;
    for (std::string& word : command.words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    command.wallMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    command.cpuMs.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench RUNS 'COMMAND ARGS' ...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<Command> commands;
    for (int i = 2; i < argc; ++i) {
        Command command{argv[i], {}, {}, {}};
        std::istringstream words(argv[i]);
        for (std::string word; words >> word;)
            command.words.push_back(word);
        commands.push_back(command);
    }
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (int run = 0; run < runs; ++run) {
        for (Command& command : commands) {
            if (!RunOnce(command, quiet)) {
                std::fprintf(stderr, "startup_bench: cannot start %s\n", command.text.c_str());
                return 1;
            }
        }
    }
    const double wall0 = Median(commands[0].wallMs);
    const double cpu0 = Median(commands[0].cpuMs);
    std::printf("start-up, median of %d runs (aim: at most 2x %s)\n", runs, commands[0].text.c_str());
    for (const Command& command : commands) {
        const double wall = Median(command.wallMs);
        const double cpu = Median(command.cpuMs);
        std::printf("  %-50s wall %7.3f ms %6.2fx   cpu %7.3f ms %6.2fx\n", command.text.c_str(), wall, wall / wall0,
                    cpu, cpu0 > 0 ? cpu / cpu0 : 0.0);
    }
    return 0;
}
