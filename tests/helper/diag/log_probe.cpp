// Writes COUNT error lines tagged TAG to the diagnostic log, each long
// enough that two writers at the same place would show it.
#include <cstdlib>
#include <string>

#include "diag/diag_log.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string filler(200, 'x');
    for (int line = 0, count = std::atoi(argv[2]); line < count; ++line)
        LogError("probe %s line %04d %s", argv[1], line, filler.c_str());
    return 0;
}
