// Demultiplexes an FLV file through the player's host and the FLV plug-in,
// then reads the same file raw, and prints both rates on one line each:
//   demux <packets> <seconds> <packets per second> <bytes>
//   raw <bytes> <seconds>
#include <ce/player/common.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Takes one timed pass through the player's format layer and then one with plain read() over the
// same file. The plug-in is loaded before the clock starts, while finding the format class,
// opening and closing all count towards the demux time. The raw pass comes second, so it may find
// the file already in the system's cache.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: flv_demux_bench FILE.flv PLUGIN.plg\n");
        return 2;
    }
    if (Plugin_Load(argv[2]) != ERR_NONE) {
        fprintf(stderr, "flv_demux_bench: cannot load %s\n", argv[2]);
        return 1;
    }
    std::string path = argv[1];
    // Widens byte by byte, which leaves an ASCII path unchanged.
    std::wstring address(path.begin(), path.end());

    auto start = std::chrono::steady_clock::now();
    stream_input* input = nullptr;
    format_base* format = nullptr;
    fourcc_t cls = Format_FindClass(address.c_str(), "");
    if (Input_Open(address.c_str(), &input) != ERR_NONE ||
        Format_Open(cls, input, nullptr, nullptr, &format) != ERR_NONE) {
        fprintf(stderr, "flv_demux_bench: cannot open %s\n", argv[1]);
        return 1;
    }
    long long packets = 0;
    long long bytes = 0;
    format_packet packet;
    int result;
    while ((result = Format_Read(format, &packet)) == ERR_NONE) {
        ++packets;
        bytes += packet.Data.Length;
        // Each packet's data is released before the next read, once its length has been counted.
        Ref_Release(&packet.Data);
    }
    Format_Close(format);
    double demux = Seconds(start);
    // Any other result is an early stop: the figures so far are still printed, but the exit status
    // becomes 1.
    if (result != ERR_END_OF_FILE)
        fprintf(stderr, "flv_demux_bench: stopped with %d\n", result);
    printf("demux %lld %.6f %.0f %lld\n", packets, demux, packets / demux, bytes);

    start = std::chrono::steady_clock::now();
    int fd = open(argv[1], O_RDONLY);
    std::vector<char> buffer(1 << 20);
    long long raw = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
        raw += n;
    close(fd);
    printf("raw %lld %.6f\n", raw, Seconds(start));
    Plugin_UnloadAll();
    return result == ERR_END_OF_FILE ? 0 : 1;
}
