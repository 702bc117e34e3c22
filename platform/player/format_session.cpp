/*
 * Turns an address into an open format object, and puts results, streams and packets into words.
 * OpenFormat sees that the plug-ins are loaded, makes a relative host path absolute, opens the
 * input, picks a class from the address and content type, and hands the input to Format_Open. A
 * step that fails ends the attempt with an ERR_ code and a short phrase in `why`. The functions
 * that produce text work only from their arguments and keep no state.
 */
#include "format_session.h"

#include <ce_internal/install_layout.h>
#include <ce_internal/text.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>

namespace {

// A path typed at a shell ("clip.flv", "dir/clip.flv") is a host path from
// the current folder; device paths have backslashes, addresses a scheme.
std::string AddressForInput(const std::string& address) {
    // Input_Open takes a path as a host path only when it starts with '/', so in /home/u the name
    // "clip.flv" becomes "/home/u/clip.flv".
    if (address.empty() || address.front() == '/' || address.find('\\') != std::string::npos ||
        address.find("://") != std::string::npos)
        return address;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return address;
    return std::string(cwd) + "/" + address;
}

const char* PacketKind(int type) { return type == PACKET_AUDIO ? "audio" : type == PACKET_VIDEO ? "video" : "none"; }

}  // namespace

// Loads every "*.plg" that comes with the program (beside it, or in the
// library folder once installed), once per process.
void LoadFormatPlugins() {
    // A second caller waits here until the first load is done. The number of plug-ins loaded is
    // dropped, so a folder without them is no error at this point.
    static std::once_flag once;
    std::call_once(once, [] { Plugin_LoadFolder(ce::CompanionFolder().c_str()); });
}

// Opens an address with the format class that its extension or content type selects.
int OpenFormat(const std::string& address, format_streamnotify notify, void* context, format_base** format,
               std::string& why) {
    *format = nullptr;
    LoadFormatPlugins();
    std::wstring wide = ce::FromUtf8(AddressForInput(address));
    stream_input* input = nullptr;
    int result = Input_Open(wide.c_str(), &input);
    if (result != ERR_NONE) {
        why = "cannot open the input";
        return result;
    }
    // The input has to be open by now, since its content type helps to choose the class.
    fourcc_t cls = Format_FindClass(wide.c_str(), Input_ContentType(input));
    if (!cls) {
        // No format object has been given the input yet, so it is closed here.
        Input_Close(input);
        why = "no format plug-in for this address";
        return ERR_NOT_SUPPORTED;
    }
    result = Format_Open(cls, input, notify, context, format);
    if (result != ERR_NONE)
        why = "the format rejected the input";
    return result;
}

const char* ResultWords(int result) {
    switch (result) {
        case ERR_NONE:
            return "no error";
        case ERR_OUT_OF_MEMORY:
            return "out of memory";
        case ERR_INVALID_PARAM:
            return "not an address the player can open";
        case ERR_NOT_SUPPORTED:
            return "not a kind of stream the player knows";
        case ERR_INVALID_DATA:
            return "the data is not a stream the player can read";
        case ERR_FILE_NOT_FOUND:
            return "not found";
        case ERR_DEVICE_ERROR:
            return "the file or the server could not be read";
        case ERR_END_OF_FILE:
            return "end of stream";
        case ERR_NOT_COMPATIBLE:
            return "a plug-in made for another version of the player";
        default:
            return "unknown error";
    }
}

std::string DescribeStream(const format_stream* stream) {
    char line[160];
    const packetformat& f = stream->Format;
    if (f.Type == PACKET_AUDIO) {
        snprintf(line, sizeof line, "stream audio format=0x%x channels=%d rate=%d bits=%d byterate=%d",
                 f.Format.Audio.Format, f.Format.Audio.Channels, f.Format.Audio.SampleRate, f.Format.Audio.Bits,
                 f.ByteRate);
    } else if (f.Type == PACKET_VIDEO) {
        fourcc_t c = f.Format.Video.FourCC;
        // The lowest byte is the first letter: 0x31564C46 prints as "FLV1".
        snprintf(line, sizeof line, "stream video fourcc=%c%c%c%c", static_cast<char>(c & 0xff),
                 static_cast<char>((c >> 8) & 0xff), static_cast<char>((c >> 16) & 0xff),
                 static_cast<char>(c >> 24));
    } else {
        snprintf(line, sizeof line, "stream none");
    }
    return line;
}

std::string DescribePacket(const format_packet& packet) {
    char line[120];
    // The kind is read through packet.Stream, which must not be null; any nonzero Key prints as 1.
    snprintf(line, sizeof line, "packet %s time=%d size=%d key=%d", PacketKind(packet.Stream->Format.Type),
             packet.RefTime, packet.Data.Length, packet.Key ? 1 : 0);
    return line;
}
