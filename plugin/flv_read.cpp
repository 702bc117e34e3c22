// Reading FLV: the header check of the init hook, and the read-packet hook
// that walks the tags, creates the audio and video streams from their
// codec bytes and hands out each payload as a packet.
#include "flv_format.h"

#include <cstring>

namespace {

// The audio description of a codec byte: sound format, rate index, stereo bit.
int DescribeAudio(packetformat* format, int codec) {
    static constexpr int kFormatTags[] = {AUDIOFMT_PCM, AUDIOFMT_ADPCM, AUDIOFMT_MP3};
    int soundFormat = codec >> 4;
    if (soundFormat >= static_cast<int>(sizeof(kFormatTags) / sizeof(kFormatTags[0])))
        return ERR_INVALID_DATA;
    format->Type = PACKET_AUDIO;
    format->Format.Audio.Format = kFormatTags[soundFormat];
    format->Format.Audio.Channels = 1 + (codec & 1);
    format->Format.Audio.SampleRate = (44100 << ((codec >> 2) & 3)) >> 3;
    format->Format.Audio.Bits = 16;
    format->Format.Audio.FracBits = 15;
    format->ByteRate = format->Format.Audio.SampleRate * format->Format.Audio.Channels * 2;
    return ERR_NONE;
}

// The video description of a codec byte: only codec id 2 (Sorenson H.263) is played.
int DescribeVideo(packetformat* format, int codec) {
    if ((codec & 0x0f) != 2)
        return ERR_INVALID_DATA;
    format->Type = PACKET_VIDEO;
    format->Format.Video.PixelFlags = 0x81;
    format->Format.Video.FourCC = FOURCC('F', 'L', 'V', '1');
    return ERR_NONE;
}

FlvStream* FindStream(format_base* format, int kind) {
    for (int i = 0; i < format->StreamCount; ++i) {
        auto* stream = reinterpret_cast<FlvStream*>(format->Streams[i]);
        if (stream->kind == kind)
            return stream;
    }
    return nullptr;
}

}  // namespace

// Checks the file header, learns the size of a local file and moves to the first back-pointer.
int FlvInit(format_base* format) {
    auto* flv = reinterpret_cast<FlvFormat*>(format);
    format_reader* reader = &format->Reader;
    char signature[3];
    if (Reader_Read(reader, signature, 3) < 3)
        return ERR_END_OF_FILE;
    if (memcmp(signature, "FLV", 3) != 0)
        return ERR_INVALID_DATA;
    Reader_Skip(reader, 1);  // version
    Reader_Read8(reader);    // type flags
    flv->dataOffset = static_cast<int32_t>(Reader_ReadBE32(reader));
    if (Reader_Eof(reader))
        return ERR_END_OF_FILE;
    fourcc_t input = Reader_InputClass(reader);
    if (input != INPUT_HTTP && input != INPUT_MMS && Reader_Seek(reader, 0, SEEK_END) == ERR_NONE)
        format->FileSize = Reader_FilePos(reader);
    // A header size beyond what positions can hold is no FLV we can read.
    if (Reader_Seek(reader, flv->dataOffset, SEEK_SET) != ERR_NONE)
        return ERR_INVALID_DATA;
    flv->keyCount = 0;
    return ERR_NONE;
}

// The next audio or video packet; other tags and empty tags are passed over.
int FlvReadPacket(format_base* format, format_reader* reader, format_packet* packet) {
    auto* flv = reinterpret_cast<FlvFormat*>(format);
    filepos_t tagPos = Reader_FilePos(reader);
    int type;
    int size;
    int time;
    for (;;) {
        Reader_Skip(reader, 4);  // back-pointer
        type = Reader_Read8(reader);
        size = ReadUInt24(reader);
        time = ReadUInt24(reader);
        if (Reader_Eof(reader))
            return ERR_END_OF_FILE;
        Reader_Skip(reader, 4);  // time stamp extension and stream id
        if (size == 0)
            continue;
        if (type == FLV_TAG_AUDIO || type == FLV_TAG_VIDEO)
            break;
        Reader_Skip(reader, size);
    }
    int codec = Reader_Read8(reader);
    if (codec < 0)
        return ERR_END_OF_FILE;
    --size;

    int kind = type == FLV_TAG_AUDIO ? FLV_KIND_AUDIO : FLV_KIND_VIDEO;
    FlvStream* stream = FindStream(format, kind);
    if (!stream) {
        stream = reinterpret_cast<FlvStream*>(Format_AddStream(format, sizeof(FlvStream)));
        if (!stream)
            return ERR_OUT_OF_MEMORY;
        stream->kind = kind;
        PacketFormatClear(&stream->Stream.Format);
        int result = kind == FLV_KIND_AUDIO ? DescribeAudio(&stream->Stream.Format, codec)
                                            : DescribeVideo(&stream->Stream.Format, codec);
        if (result != ERR_NONE)
            return result;
        Format_PrepairStream(format, &stream->Stream);
    }

    packet->RefTime = ScaleDiv(time, TICKSPERSEC, 1000);
    packet->Stream = &stream->Stream;
    int result = Reader_ReadAsRef(reader, size, &packet->Data);
    if (result != ERR_NONE)
        return result;
    if (kind == FLV_KIND_VIDEO) {
        packet->Key = (codec >> 4) == 1;
        if (packet->Key)
            AddKeyframe(flv, tagPos, packet->RefTime);
    }
    return ERR_NONE;
}
