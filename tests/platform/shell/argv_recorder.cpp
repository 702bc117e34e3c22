// Stands in for an associated program: records how it was started in
// "<device>/started.txt" (its argument count, then each argument on a line).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* device = std::getenv("OMBRIX_DEVICE");
    if (!device) return 2;
    const std::string path = std::string(device) + "/started.txt";
    const std::string partial = path + ".partial";
    FILE* out = std::fopen(partial.c_str(), "w");
    if (!out) return 3;
    std::fprintf(out, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    // Renamed into place so that a reader never sees half of it.
    return std::rename(partial.c_str(), path.c_str()) == 0 ? 0 : 4;
}
