// The format base object: its stream list and the calls through which the
// host creates a format object on an input and drives its hooks.
#include "stream_input.h"

#include <ce_internal/seam_hooks.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int NoInit(format_base*) { return ERR_NOT_SUPPORTED; }
int NoSeek(format_base*, tick_t, filepos_t, bool_t) { return ERR_NOT_SUPPORTED; }
int NoReadPacket(format_base*, format_reader*, format_packet*) { return ERR_NOT_SUPPORTED; }

// The class chain of a format class, base first; empty when it is not one.
std::vector<const nodedef*> FormatChain(fourcc_t cls) {
    std::vector<const nodedef*> chain;
    for (const nodedef* def = NodeFindDef(cls); def; def = NodeFindDef(def->ParentClass)) {
        chain.insert(chain.begin(), def);
        if (def->Class == FORMAT_CLASS)
            return chain;
        if (chain.size() > 16)
            break;
    }
    return {};
}

}  // namespace

extern "C" {

// Adds a zeroed stream record of `length` bytes; NULL when the list is full or memory is out.
format_stream* Format_AddStream(format_base* p, int length) {
    DWORD error = 0;
    if (CeSeamShouldFail("Format_AddStream", &error))
        return nullptr;
    if (length < static_cast<int>(sizeof(format_stream)) || p->StreamCount >= FORMAT_MAXSTREAM)
        return nullptr;
    auto* stream = static_cast<format_stream*>(calloc(1, static_cast<size_t>(length)));
    if (!stream)
        return nullptr;
    stream->No = p->StreamCount;
    p->Streams[p->StreamCount++] = stream;
    return stream;
}

void PacketFormatClear(packetformat* format) { memset(format, 0, sizeof(*format)); }

// Marks a stream prepared and tells whoever drives the format object.
void Format_PrepairStream(format_base* p, format_stream* stream) {
    stream->Prepared = 1;
    if (p->StreamPrepared)
        p->StreamPrepared(p->NotifyContext, p, stream);
}

// Counts the repositioning; packets read from now on continue at the reader's new place.
int Format_AfterSeek(format_base* p) {
    ++p->SeekCount;
    return ERR_NONE;
}

// Creates a format object of `cls` on `input` (which it then owns) and runs its init hook.
int Format_Open(fourcc_t cls, stream_input* input, format_streamnotify notify, void* context,
                format_base** out) {
    *out = nullptr;
    std::vector<const nodedef*> chain = FormatChain(cls);
    if (chain.empty()) {
        Input_Close(input);
        return ERR_NOT_SUPPORTED;
    }
    auto* p = static_cast<format_base*>(calloc(1, static_cast<size_t>(chain.back()->Size)));
    if (!p) {
        Input_Close(input);
        return ERR_OUT_OF_MEMORY;
    }
    p->Class = cls;
    ce::player::ReaderAttach(&p->Reader, input);
    p->Init = NoInit;
    p->Seek = NoSeek;
    p->ReadPacket = NoReadPacket;
    p->StreamPrepared = notify;
    p->NotifyContext = context;
    for (const nodedef* def : chain) {
        int result = def->Create(p);
        if (result != ERR_NONE) {
            Format_Close(p);
            return result;
        }
    }
    int result = p->Init(p);
    if (result != ERR_NONE) {
        Format_Close(p);
        return result;
    }
    *out = p;
    return ERR_NONE;
}

// The next packet from the read-packet hook; packets count as keyframes unless the format says not.
int Format_Read(format_base* p, format_packet* packet) {
    *packet = format_packet{};
    packet->Key = 1;
    return p->ReadPacket(p, &p->Reader, packet);
}

int Format_SeekPos(format_base* p, filepos_t pos) { return p->Seek(p, -1, pos, 1); }

void Format_Close(format_base* p) {
    if (!p)
        return;
    for (int i = 0; i < p->StreamCount; ++i)
        free(p->Streams[i]);
    stream_input* input = p->Reader.Input;
    ce::player::ReaderDetach(&p->Reader);
    Input_Close(input);
    free(p);
}

}  // extern "C"
