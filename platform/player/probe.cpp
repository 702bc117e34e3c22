#include "probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format_session.h"

namespace {

void PrintStream(void*, format_base*, format_stream* stream) { printf("%s\n", DescribeStream(stream).c_str()); }

// Reads one packet and prints it, or "end <result>"; answers the result.
int ProbePacket(format_base* format) {
    format_packet packet;
    int result = Format_Read(format, &packet);
    if (result == ERR_NONE)
        printf("%s\n", DescribePacket(packet).c_str());
    else
        printf("end %d\n", result);
    Ref_Release(&packet.Data);
    return result;
}

// "POS[,POS...]" as byte positions; false when any is not a position.
bool ParsePositions(const char* text, std::vector<filepos_t>& positions) {
    std::string rest = text;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t comma = rest.find(',', start);
        std::string item = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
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

bool IsProbeCommand(int argc, char** argv) { return argc >= 2 && strcmp(argv[1], "--probe") == 0; }

int RunProbe(int argc, char** argv) {
    std::vector<filepos_t> seeks;
    bool usable = argc == 3 || (argc == 5 && strcmp(argv[3], "--seek") == 0 && ParsePositions(argv[4], seeks));
    if (!usable) {
        fputs("usage: player.exe --probe FILE|ADDRESS [--seek POS[,POS...]]\n", stderr);
        return 2;
    }
    format_base* format = nullptr;
    std::string why;
    int result = OpenFormat(argv[2], PrintStream, nullptr, &format, why);
    if (result != ERR_NONE) {
        fprintf(stderr, "player.exe: %s: %s\n", argv[2], why.c_str());
        printf("end %d\n", result);
        return 1;
    }
    while ((result = ProbePacket(format)) == ERR_NONE) {
    }
    int status = result == ERR_END_OF_FILE ? 0 : 1;
    for (filepos_t target : seeks) {
        Format_SeekPos(format, target);
        printf("seek %d -> %d\n", target, Reader_FilePos(&format->Reader));
        ProbePacket(format);
    }
    Format_Close(format);
    return status;
}
