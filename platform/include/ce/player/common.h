// The media player's plug-in interface, exported by its core library
// `common`: node classes and their texts, the format base object with its
// embedded reader and stream list, stream records, packet formats and
// packets. A format plug-in fills in a class definition, registers it from
// its DLLRegister export and puts its hooks into the objects the host
// creates. Everything here is plain C so that plug-ins stay plain modules.
#pragma once
#include <stdint.h>
#include <stdio.h>  // SEEK_SET, SEEK_END for Reader_Seek
#include <wchar.h>

#define COMMON_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef int bool_t;
typedef uint32_t fourcc_t;
typedef int32_t tick_t;     // time in 1/TICKSPERSEC seconds
typedef int32_t filepos_t;  // byte position in an input; inputs are at most 2 GiB - 1

#define TICKSPERSEC 16384
#define FOURCC(a, b, c, d) \
    ((fourcc_t)(uint8_t)(a) | ((fourcc_t)(uint8_t)(b) << 8) | ((fourcc_t)(uint8_t)(c) << 16) | ((fourcc_t)(uint8_t)(d) << 24))

// The plug-in interface version this host speaks; DLLRegister gets it.
#define CONTEXT_VERSION 0x210

// The host's error numbers: what hooks, exports and host calls return.
#define ERR_NONE 0
#define ERR_OUT_OF_MEMORY (-2)
#define ERR_INVALID_PARAM (-3)
#define ERR_NOT_SUPPORTED (-4)
#define ERR_INVALID_DATA (-5)
#define ERR_FILE_NOT_FOUND (-6)
#define ERR_DEVICE_ERROR (-7)
#define ERR_END_OF_FILE (-9)
#define ERR_NOT_COMPATIBLE (-15)

// ---------------------------------------------------------------- classes

typedef int (*nodecreate)(void* node);

// A class definition: objects of the class are `Size` bytes, start with the
// parent class's object, and are set up by the parent's create function
// before the class's own.
typedef struct nodedef {
    int Size;
    fourcc_t Class;
    fourcc_t ParentClass;
    int Priority;  // the higher, the earlier a class is tried among matches
    nodecreate Create;
} nodedef;

// The format base class every format class derives from.
#define FORMAT_CLASS FOURCC('F', 'M', 'T', 'B')

// Text numbers of a class's texts (StringAdd).
#define NODE_NAME 0            // display name
#define FORMAT_CONTENTTYPE 1   // content types, comma separated
#define FORMAT_EXTS 2          // extensions "ext:kind", ';' separated

COMMON_EXPORT int NodeRegisterClass(const nodedef* Def);
COMMON_EXPORT int NodeUnRegisterClass(fourcc_t Class);
// Attaches text number `Id` to a class; `Default` marks the built-in
// language (the only one this host keeps).
COMMON_EXPORT int StringAdd(bool_t Default, fourcc_t Class, int Id, const wchar_t* Text);
// The text attached to a class, or NULL.
COMMON_EXPORT const wchar_t* StringFind(fourcc_t Class, int Id);
// The registered definition of a class, or NULL.
COMMON_EXPORT const nodedef* NodeFindDef(fourcc_t Class);

// ---------------------------------------------------------------- reader

typedef struct format_block format_block;  // host-owned buffer block
typedef struct stream_input stream_input;  // host-owned input ("FILE", "HTTP")

// Packet data: a counted reference to bytes inside one of the reader's
// blocks. The bytes stay valid until Ref_Release, whatever the reader does.
typedef struct format_ref {
    const uint8_t* Data;
    int Length;
    format_block* Block;
} format_ref;

// A buffered reader over one input. Fields are the host's; plug-ins use the
// Reader_ functions. ReadPos..ReadEnd are the buffered bytes not yet read.
typedef struct format_reader {
    const uint8_t* ReadPos;
    const uint8_t* ReadEnd;
    const uint8_t* BufferBase;  // first buffered byte, at input position BufferPos
    filepos_t BufferPos;
    bool_t Eof;                 // a read or skip came up short
    format_block* Block;
    stream_input* Input;
} format_reader;

// Repositions to `Pos` counted from the start (SEEK_SET) or the end
// (SEEK_END) of the input; clears the end-of-data state.
COMMON_EXPORT int Reader_Seek(format_reader* Reader, filepos_t Pos, int Origin);
// True once a read or skip could not deliver all it was asked for.
COMMON_EXPORT bool_t Reader_Eof(format_reader* Reader);
COMMON_EXPORT void Reader_Skip(format_reader* Reader, int Length);
// Reads up to `Length` bytes into `Data`; answers the count read.
COMMON_EXPORT int Reader_Read(format_reader* Reader, void* Data, int Length);
COMMON_EXPORT int Reader_Read8Refill(format_reader* Reader);
COMMON_EXPORT uint32_t Reader_ReadBE32(format_reader* Reader);
// Hands out the next `Length` bytes (fewer at the end of data) as a
// reference, without copying them. ERR_NONE or ERR_OUT_OF_MEMORY.
COMMON_EXPORT int Reader_ReadAsRef(format_reader* Reader, int Length, format_ref* Ref);
COMMON_EXPORT filepos_t Reader_FilePos(format_reader* Reader);
// Class id of the input under the reader: "FILE", "HTTP" (0 when none).
COMMON_EXPORT fourcc_t Reader_InputClass(format_reader* Reader);
// Gives back the bytes of a reference; the reference becomes empty.
COMMON_EXPORT void Ref_Release(format_ref* Ref);

// One byte, or -1 at the end of data; the buffered case stays inline
// because headers are read byte by byte.
static inline int Reader_Read8(format_reader* Reader) {
    if (Reader->ReadPos < Reader->ReadEnd)
        return *Reader->ReadPos++;
    return Reader_Read8Refill(Reader);
}

#define INPUT_FILE FOURCC('F', 'I', 'L', 'E')
#define INPUT_HTTP FOURCC('H', 'T', 'T', 'P')
#define INPUT_MMS FOURCC('M', 'M', 'S', '_')

// ---------------------------------------------------------------- streams

#define PACKET_NONE 0
#define PACKET_VIDEO 1
#define PACKET_AUDIO 2

#define AUDIOFMT_PCM 0x0001
#define AUDIOFMT_ADPCM 0x0002
#define AUDIOFMT_MP3 0x0055

typedef struct audio {
    int Format;  // format tag
    int Channels;
    int SampleRate;
    int Bits;
    int FracBits;
} audio;

typedef struct video {
    fourcc_t FourCC;
    uint32_t PixelFlags;
    int Width;
    int Height;
} video;

typedef struct fraction {
    int Num;
    int Den;
} fraction;

typedef struct packetformat {
    int Type;  // PACKET_
    union {
        audio Audio;
        video Video;
    } Format;
    int ByteRate;
    fraction PacketRate;
} packetformat;

// A stream record; a plug-in's own record starts with it.
typedef struct format_stream {
    int No;                 // index in the format object's list
    packetformat Format;
    bool_t Prepared;        // Format_PrepairStream has announced it
} format_stream;

typedef struct format_packet {
    format_stream* Stream;
    format_ref Data;
    tick_t RefTime;
    bool_t Key;
} format_packet;

// ---------------------------------------------------------------- formats

#define FORMAT_MAXSTREAM 16

typedef struct format_base format_base;
typedef int (*format_init)(format_base* Format);
// Repositions near `FilePos` (or `Time`); `PrevKey` asks for the keyframe before.
typedef int (*format_seek)(format_base* Format, tick_t Time, filepos_t FilePos, bool_t PrevKey);
typedef int (*format_readpacket)(format_base* Format, format_reader* Reader, format_packet* Packet);
typedef void (*format_streamnotify)(void* Context, format_base* Format, format_stream* Stream);

// The format base object. The host owns and fills its fields; a format
// class puts its hooks into Init, Seek and ReadPacket from its create
// function and keeps its own fields after this one.
struct format_base {
    fourcc_t Class;
    format_reader Reader;
    int StreamCount;
    format_stream* Streams[FORMAT_MAXSTREAM];
    filepos_t FileSize;  // 0 until the format class learns it
    format_init Init;
    format_seek Seek;
    format_readpacket ReadPacket;
    // The host's side: told of every prepared stream.
    format_streamnotify StreamPrepared;
    void* NotifyContext;
    int SeekCount;  // repositionings reported through Format_AfterSeek
};

// Adds a zeroed stream record of `Length` bytes (at least a format_stream)
// to the list; NULL when none can be added.
COMMON_EXPORT format_stream* Format_AddStream(format_base* Format, int Length);
COMMON_EXPORT void PacketFormatClear(packetformat* Format);
// Announces a stream's filled-in packet format to the host.
COMMON_EXPORT void Format_PrepairStream(format_base* Format, format_stream* Stream);
// Tells the host that the reader has been repositioned.
COMMON_EXPORT int Format_AfterSeek(format_base* Format);

// ---------------------------------------------------------------- host side

// Loads one plug-in module by host path and calls its DLLRegister.
COMMON_EXPORT int Plugin_Load(const char* HostPath);
// Loads every "*.plg" of a host folder; answers how many registered.
COMMON_EXPORT int Plugin_LoadFolder(const char* HostDir);
// Calls DLLUnRegister of every loaded plug-in and unloads it.
COMMON_EXPORT void Plugin_UnloadAll(void);

// Opens an address: "http://..." through the web, a path starting with '/'
// as a host file, anything else as a device path. ERR_ on failure.
COMMON_EXPORT int Input_Open(const wchar_t* Address, stream_input** Input);
COMMON_EXPORT void Input_Close(stream_input* Input);
// The content type the input announced ("" when none).
COMMON_EXPORT const char* Input_ContentType(stream_input* Input);
// ERR_NONE while the input's data, as far as it was read, is whole; else
// why it ended early (a failed read, a body shorter than its announced
// length), with the count of bytes that came before in *Position.
COMMON_EXPORT int Input_CutShort(stream_input* Input, filepos_t* Position);
// Makes every request and read of every input, under way or later, fail at
// once, from any thread: for a process that is closing.
COMMON_EXPORT void Input_InterruptAll(void);

// The format class for an address and content type: the highest priority
// class whose extension or content type matches; 0 when none does.
COMMON_EXPORT fourcc_t Format_FindClass(const wchar_t* Address, const char* ContentType);
// Creates a format object of a class on an input (the object owns it from
// then on) and runs its init hook. ERR_ result, object in *Format on success.
COMMON_EXPORT int Format_Open(fourcc_t Class, stream_input* Input, format_streamnotify Notify,
                              void* Context, format_base** Format);
// The next packet (hook result); packet data to be given back with Ref_Release.
COMMON_EXPORT int Format_Read(format_base* Format, format_packet* Packet);
// Seeks to a byte position through the seek hook.
COMMON_EXPORT int Format_SeekPos(format_base* Format, filepos_t FilePos);
COMMON_EXPORT void Format_Close(format_base* Format);

#ifdef __cplusplus
}
#endif
