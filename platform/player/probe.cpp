#include "probe.h"

#include <cstdio>
#include <deque>
#include <future>

#include "format_session.h"
#include "stream_codecs.h"

namespace {

// The probe's lines in the order they arose. A frame's line waits for its
// MD5, which the decoder takes for a batch of pictures at once; enough
// frames wait to fill a batch, and no more, so that memory stays small.
class ProbeOutput {
public:
    ~ProbeOutput() { drain(); }

    void line(std::string text) {
        if (waiting_.empty())
            puts(text.c_str());
        else
            waiting_.push_back({std::move(text), {}});
    }

    void frame(std::string head, std::future<std::string> md5) {
        waiting_.push_back({std::move(head), std::move(md5)});
        while (waiting_.size() > kMaxWaiting)
            writeFirst();
    }

    void drain() {
        while (!waiting_.empty())
            writeFirst();
    }

private:
    static constexpr size_t kMaxWaiting = 64;

    struct Waiting {
        std::string text;
        std::future<std::string> md5;  // frames only
    };

    void writeFirst() {
        Waiting& first = waiting_.front();
        if (first.md5.valid())
            printf("%s%s\n", first.text.c_str(), first.md5.get().c_str());
        else
            puts(first.text.c_str());
        waiting_.pop_front();
    }

    std::deque<Waiting> waiting_;
};

void PrintStream(void* output, format_base*, format_stream* stream) {
    static_cast<ProbeOutput*>(output)->line(DescribeStream(stream));
}

void PrintFrames(media::Decoder& decoder, ProbeOutput& output) {
    while (const media::Frame* frame = decoder.receive()) {
        char head[64];
        snprintf(head, sizeof head, "frame %s pts=%lld md5=", frame->video ? "video" : "audio",
                 TicksToMs(frame->time));
        output.frame(head, decoder.md5());
    }
}

// Decodes one packet and prints its frames; a packet its codec refuses is
// reported and skipped.
void DecodePacket(StreamCodecs& codecs, const format_packet& packet, ProbeOutput& output) {
    std::string why;
    media::Decoder* decoder = codecs.decoderFor(packet.Stream, why);
    if (!why.empty())
        fprintf(stderr, "player.exe: stream %d: %s\n", packet.Stream->No, why.c_str());
    if (!decoder)
        return;
    if (!decoder->send(packet.Data.Data, packet.Data.Length, packet.RefTime, why))
        output.line(std::string("skip ") + (packet.Stream->Format.Type == PACKET_VIDEO ? "video" : "audio") +
                    " pts=" + std::to_string(TicksToMs(packet.RefTime)) + " " + why);
    PrintFrames(*decoder, output);
}

// Reads one packet and prints it (or decodes it), or "end <result>"; answers
// the result and the packet's kind.
int ProbePacket(format_base* format, StreamCodecs* codecs, ProbeOutput& output, int* kind = nullptr) {
    format_packet packet;
    int result = Format_Read(format, &packet);
    if (kind)
        *kind = result == ERR_NONE ? packet.Stream->Format.Type : PACKET_NONE;
    if (result != ERR_NONE)
        output.line("end " + std::to_string(result) + " (" + ResultWords(result) + ")");
    else if (codecs)
        DecodePacket(*codecs, packet, output);
    else
        output.line(DescribePacket(packet));
    Ref_Release(&packet.Data);
    return result;
}

}  // namespace

int RunProbe(const std::string& address, bool decode, const std::vector<filepos_t>& seeks) {
    ProbeOutput output;
    format_base* format = nullptr;
    std::string why;
    int result = OpenFormat(address, PrintStream, &output, &format, why);
    if (result != ERR_NONE) {
        fprintf(stderr, "player.exe: %s: %s: %s\n", address.c_str(), why.c_str(), ResultWords(result));
        printf("end %d (%s)\n", result, ResultWords(result));
        return 1;
    }
    StreamCodecs codecs;
    StreamCodecs* decoding = decode ? &codecs : nullptr;
    while ((result = ProbePacket(format, decoding, output)) == ERR_NONE) {
    }
    // What the codecs still hold comes out at the end.
    codecs.forEach([&](media::Decoder& d) {
        std::string ignored;
        d.send(nullptr, 0, 0, ignored);
        PrintFrames(d, output);
    });
    int status = result == ERR_END_OF_FILE ? 0 : 1;
    for (filepos_t target : seeks) {
        Format_SeekPos(format, target);
        output.line("seek " + std::to_string(target) + " -> " + std::to_string(Reader_FilePos(&format->Reader)));
        codecs.forEach([](media::Decoder& d) { d.flush(); });
        // Decoding goes on to the first picture, which shows whether the place was a clean start.
        int kind = PACKET_NONE;
        while (ProbePacket(format, decoding, output, &kind) == ERR_NONE && decoding && kind != PACKET_VIDEO) {
        }
    }
    output.drain();
    Format_Close(format);
    return status;
}
