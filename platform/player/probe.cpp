#include "probe.h"

#include <cstdio>

#include "format_session.h"
#include "stream_codecs.h"

namespace {

void PrintStream(void*, format_base*, format_stream* stream) { printf("%s\n", DescribeStream(stream).c_str()); }

void PrintFrames(media::Decoder& decoder) {
    while (const media::Frame* frame = decoder.receive())
        printf("frame %s pts=%lld md5=%s\n", frame->video ? "video" : "audio", TicksToMs(frame->time),
               decoder.md5().c_str());
}

// Decodes one packet and prints its frames; a packet its codec refuses is
// reported and skipped.
void DecodePacket(StreamCodecs& codecs, const format_packet& packet) {
    std::string why;
    media::Decoder* decoder = codecs.decoderFor(packet.Stream, why);
    if (!why.empty())
        fprintf(stderr, "player.exe: stream %d: %s\n", packet.Stream->No, why.c_str());
    if (!decoder)
        return;
    if (!decoder->send(packet.Data.Data, packet.Data.Length, packet.RefTime, why))
        printf("skip %s pts=%lld %s\n", packet.Stream->Format.Type == PACKET_VIDEO ? "video" : "audio",
               TicksToMs(packet.RefTime), why.c_str());
    PrintFrames(*decoder);
}

// Reads one packet and prints it (or decodes it), or "end <result>"; answers
// the result and the packet's kind.
int ProbePacket(format_base* format, StreamCodecs* codecs, int* kind = nullptr) {
    format_packet packet;
    int result = Format_Read(format, &packet);
    if (kind)
        *kind = result == ERR_NONE ? packet.Stream->Format.Type : PACKET_NONE;
    if (result != ERR_NONE)
        printf("end %d\n", result);
    else if (codecs)
        DecodePacket(*codecs, packet);
    else
        printf("%s\n", DescribePacket(packet).c_str());
    Ref_Release(&packet.Data);
    return result;
}

}  // namespace

int RunProbe(const std::string& address, bool decode, const std::vector<filepos_t>& seeks) {
    format_base* format = nullptr;
    std::string why;
    int result = OpenFormat(address, PrintStream, nullptr, &format, why);
    if (result != ERR_NONE) {
        fprintf(stderr, "player.exe: %s: %s\n", address.c_str(), why.c_str());
        printf("end %d\n", result);
        return 1;
    }
    StreamCodecs codecs;
    StreamCodecs* decoding = decode ? &codecs : nullptr;
    while ((result = ProbePacket(format, decoding)) == ERR_NONE) {
    }
    // What the codecs still hold comes out at the end.
    codecs.forEach([](media::Decoder& d) {
        std::string ignored;
        d.send(nullptr, 0, 0, ignored);
        PrintFrames(d);
    });
    int status = result == ERR_END_OF_FILE ? 0 : 1;
    for (filepos_t target : seeks) {
        Format_SeekPos(format, target);
        printf("seek %d -> %d\n", target, Reader_FilePos(&format->Reader));
        codecs.forEach([](media::Decoder& d) { d.flush(); });
        // Decoding goes on to the first picture, which shows whether the place was a clean start.
        int kind = PACKET_NONE;
        while (ProbePacket(format, decoding, &kind) == ERR_NONE && decoding && kind != PACKET_VIDEO) {
        }
    }
    Format_Close(format);
    return status;
}
