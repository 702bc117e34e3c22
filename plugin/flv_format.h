// The FLV format class: the format object with the plug-in's fields, the
// plug-in's stream record, and the functions of registration, reading and
// seeking. Only DLLRegister and DLLUnRegister leave the module, with the
// loader's entry routine.
#pragma once
#include <ce/player/common.h>

#define FLV_CLASS FOURCC('F', 'L', 'V', '_')
#define FLV_PRIORITY 990
#define FLV_MAXKEYS 50

typedef struct FlvFormat {
    format_base Format;
    int32_t dataOffset;              // position of the first tag's back-pointer
    int32_t keyCount;                // used slots of keyIndex
    int32_t keyIndex[FLV_MAXKEYS];   // back-pointer positions of video keyframe tags
} FlvFormat;

// Kind words of the plug-in's stream records.
#define FLV_KIND_VIDEO 0
#define FLV_KIND_AUDIO 1

typedef struct FlvStream {
    format_stream Stream;
    int32_t kind;
} FlvStream;

// FLV tag types.
#define FLV_TAG_AUDIO 8
#define FLV_TAG_VIDEO 9

extern "C" {

COMMON_EXPORT int DLLRegister(int version);
COMMON_EXPORT int DLLUnRegister(void);

}  // extern "C"

int FlvCreate(void* node);
int FlvInit(format_base* format);
int FlvReadPacket(format_base* format, format_reader* reader, format_packet* packet);
int FlvSeek(format_base* format, tick_t time, filepos_t target, bool_t prevKey);
void AddKeyframe(FlvFormat* flv, filepos_t position, tick_t time);
int ReadUInt24(format_reader* reader);
int ScaleDiv(int a, int b, int c);
