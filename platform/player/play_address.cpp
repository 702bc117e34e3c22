#include "play_address.h"

#include "format_session.h"

namespace {

void LogStream(void* context, format_base*, format_stream* stream) {
    static_cast<PlayerLog*>(context)->write("play: " + DescribeStream(stream));
}

}  // namespace

// Demultiplexes the address with its format plug-in, logging its streams and what was read.
int PlayAddress(const std::string& address, PlayerLog& log) {
    format_base* format = nullptr;
    std::string why;
    int result = OpenFormat(address, LogStream, &log, &format, why);
    if (result != ERR_NONE) {
        log.write("play: " + why + " (error " + std::to_string(result) + ")");
        return 1;
    }
    long packets[3] = {0, 0, 0};
    long long bytes = 0;
    format_packet packet;
    while ((result = Format_Read(format, &packet)) == ERR_NONE) {
        int type = packet.Stream->Format.Type;
        ++packets[type >= 0 && type <= PACKET_AUDIO ? type : 0];
        bytes += packet.Data.Length;
        Ref_Release(&packet.Data);
    }
    Format_Close(format);
    log.write("play: read " + std::to_string(packets[PACKET_VIDEO]) + " video and " +
              std::to_string(packets[PACKET_AUDIO]) + " audio packets, " + std::to_string(bytes) + " bytes, end " +
              std::to_string(result));
    return result == ERR_END_OF_FILE ? 0 : 1;
}
