// A program for the kernel's process tests. Its one argument is a command:
//   "sleep SECONDS"  stays up that long
//   "exit CODE"      ends at once with CODE
//   "report FILE"    writes its arguments and environment facts to FILE, one per line
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command.rfind("sleep ", 0) == 0) {
        sleep(static_cast<unsigned>(std::atoi(command.c_str() + 6)));
        return 0;
    }
    if (command.rfind("exit ", 0) == 0) return std::atoi(command.c_str() + 5);
    if (command.rfind("report ", 0) == 0) {
        std::ofstream out(command.substr(7));
        out << "argc=" << argc << "\n";
        for (int i = 1; i < argc; ++i) out << "arg=" << argv[i] << "\n";
        const char* device = std::getenv("OMBRIX_DEVICE");
        out << "device=" << (device ? device : "") << "\n";
        const char* scale = std::getenv("OMBRIX_WAIT_SCALE");
        out << "scale=" << (scale ? scale : "") << "\n";
        out << "stdin_tty=" << isatty(0) << "\n";
        return 0;
    }
    return argc > 1 ? 2 : 0;
}
