// FLV bytes through the player's host as a local "FILE" input: open with the
// FLV class, read every packet, then seek about the file and read on.
#include "fuzz_entries.h"

#include <ce/player/common.h>

#include <fstream>
#include <string>

#include "flv_format.h"

namespace ombrix::fuzz {

namespace {

// Reads packets until the hook answers anything but success, at most `limit` when given.
void ReadPackets(format_base* format, int limit) {
    for (int i = 0; limit < 0 || i < limit; ++i) {
        format_packet packet;
        int result = Format_Read(format, &packet);
        Ref_Release(&packet.Data);
        if (result != ERR_NONE)
            return;
    }
}

}  // namespace

int FlvEntry(const uint8_t* data, size_t size) {
    static const std::string path = std::string(FuzzDeviceRoot()) + "/fuzz.flv";
    static const bool registered = DLLRegister(CONTEXT_VERSION) == ERR_NONE;
    if (!registered)
        return 0;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::wstring address(path.begin(), path.end());
    stream_input* input = nullptr;
    if (Input_Open(address.c_str(), &input) != ERR_NONE)
        return 0;
    format_base* format = nullptr;
    if (Format_Open(FLV_CLASS, input, nullptr, nullptr, &format) != ERR_NONE)
        return 0;
    ReadPackets(format, -1);
    // Backwards with the index the reading built, forwards, and past the end.
    const filepos_t length = static_cast<filepos_t>(size);
    for (filepos_t target : {length / 2, filepos_t{0}, length - 1, length / 3, length + 4096}) {
        Format_SeekPos(format, target);
        ReadPackets(format, 3);
    }
    Format_Close(format);
    return 0;
}

}  // namespace ombrix::fuzz
