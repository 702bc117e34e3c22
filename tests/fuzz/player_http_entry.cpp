// The player's HTTP input with the FLV plug-in on it: the address's rest
// (after "http://") is the first wide field, then come the servers' answers,
// one for each time the stream is asked for (going back asks again).
#include "fuzz_entries.h"

#include <ce/player/common.h>

#include <cstdint>
#include <string>

#include "flv_format.h"
#include "stream_input.h"

namespace ombrix::fuzz {

int PlayerHttpEntry(const uint8_t* data, size_t size) {
    FuzzDeviceRoot();
    static const bool registered = DLLRegister(CONTEXT_VERSION) == ERR_NONE;
    if (!registered)
        return 0;
    FuzzBytes bytes(data, size);
    const std::wstring address = L"http://" + bytes.WideField();
    FuzzNetwork network(bytes);
    stream_input* input = nullptr;
    if (Input_Open(address.c_str(), &input) != ERR_NONE)
        return 0;
    Require(!input->Seekable(), "a web stream is not seekable");
    const filepos_t length = input->Length();
    Require(length >= -1 && length <= INT32_MAX, "a stream's length is unknown or fits a position");
    Require(Input_ContentType(input) != nullptr, "a stream has a content type, maybe empty");

    format_base* format = nullptr;
    if (Format_Open(FLV_CLASS, input, nullptr, nullptr, &format) != ERR_NONE)
        return 0;
    auto readSome = [format](int limit) {
        for (int i = 0; i < limit; ++i) {
            format_packet packet;
            const int result = Format_Read(format, &packet);
            Ref_Release(&packet.Data);
            if (result != ERR_NONE)
                return;
        }
    };
    readSome(64);
    // Back to the start (asks for the stream again), then forwards.
    for (filepos_t target : {filepos_t{0}, filepos_t{13}, length > 0 ? length / 2 : filepos_t{100}}) {
        Format_SeekPos(format, target);
        readSome(3);
    }
    Format_Close(format);
    return 0;
}

}  // namespace ombrix::fuzz
