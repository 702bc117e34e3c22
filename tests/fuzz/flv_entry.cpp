// FLV bytes through the player's host as a seekable input in memory, which
// behaves as a local file does: open with the FLV class, read every packet,
// then seek about and read on.
#include "fuzz_entries.h"

#include <ce/player/common.h>

#include "flv_format.h"
#include "memory_input.h"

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
    FuzzDeviceRoot();
    static const bool registered = DLLRegister(CONTEXT_VERSION) == ERR_NONE;
    if (!registered || size > INT32_MAX)
        return 0;
    // In memory: a write and a reopen per run would cost ten times the parsing.
    stream_input* input = new ombrix::test::MemoryInput(data, size);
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
