// The reader of a format object: a buffer of refcounted blocks over an
// input. Packet data is handed out as references into a block, so payloads
// are read once from the input and never copied again; a block that a
// packet still holds is left alone and the reader moves on to a new one.
#include "stream_input.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

struct format_block {
    std::atomic<int> refs{1};
    int capacity = 0;
    uint8_t* data = nullptr;
};

namespace {

constexpr int kBlockSize = 256 * 1024;
// Larger than any single FLV tag (24-bit sizes); a request beyond is refused.
constexpr int kMaxRefLength = 64 * 1024 * 1024;

format_block* NewBlock(int capacity) {
    auto* block = new (std::nothrow) format_block;
    if (!block)
        return nullptr;
    block->data = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)];
    if (!block->data) {
        delete block;
        return nullptr;
    }
    block->capacity = capacity;
    return block;
}

void ReleaseBlock(format_block* block) {
    if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete[] block->data;
        delete block;
    }
}

int Buffered(const format_reader* r) { return static_cast<int>(r->ReadEnd - r->ReadPos); }

// Empties the buffer so that it starts at input position `pos`.
void ResetBuffer(format_reader* r, filepos_t pos) {
    r->BufferPos = pos;
    r->ReadPos = r->ReadEnd = r->BufferBase;
}

// The size of a new block that is to hold `avail` buffered bytes and make
// `need` readable: a full block, but of an input whose length is known no
// more than what is left of it, so that a short clip, or a size field that
// claims more than the input holds, costs no large block.
int BlockSize(const format_reader* r, filepos_t readPos, int avail, int need) {
    const int full = std::max(kBlockSize, need);
    const filepos_t length = r->Input->Length();
    if (length <= readPos || length - readPos >= full)
        return full;
    return std::max(avail, static_cast<int>(length - readPos));
}

// Makes at least `need` bytes readable at ReadPos, or all that is left of the
// input; answers how many are readable, or ERR_OUT_OF_MEMORY.
int Fill(format_reader* r, int need) {
    int avail = Buffered(r);
    if (avail >= need || !r->Input)
        return avail;
    filepos_t readPos = r->BufferPos + static_cast<filepos_t>(r->ReadPos - r->BufferBase);
    format_block* block = r->Block;
    bool exclusive = block && block->refs.load(std::memory_order_acquire) == 1;
    if (!exclusive || block->capacity < need) {
        block = NewBlock(BlockSize(r, readPos, avail, need));
        if (!block)
            return ERR_OUT_OF_MEMORY;
    }
    if (avail > 0)
        memmove(block->data, r->ReadPos, static_cast<size_t>(avail));
    if (block != r->Block) {
        ReleaseBlock(r->Block);
        r->Block = block;
    }
    r->BufferBase = r->ReadPos = block->data;
    r->ReadEnd = block->data + avail;
    r->BufferPos = readPos;
    while (avail < need) {
        int got = r->Input->Read(block->data + avail, block->capacity - avail);
        if (got <= 0)
            break;
        avail += got;
        r->ReadEnd = block->data + avail;
    }
    return avail;
}

}  // namespace

namespace ce::player {

// Puts a reader at the start of an input, with nothing buffered.
void ReaderAttach(format_reader* reader, stream_input* input) {
    *reader = format_reader{};
    reader->Input = input;
}

// Gives back the reader's block; the input stays open.
void ReaderDetach(format_reader* reader) {
    ReleaseBlock(reader->Block);
    *reader = format_reader{};
}

}  // namespace ce::player

extern "C" {

// Repositions from the start or the end of the input; moves inside the buffer when it can.
int Reader_Seek(format_reader* r, filepos_t pos, int origin) {
    if (!r->Input)
        return ERR_INVALID_PARAM;
    int64_t target = pos;
    if (origin == SEEK_END) {
        filepos_t length = r->Input->Length();
        if (length < 0)
            return ERR_NOT_SUPPORTED;
        target += length;
    } else if (origin != SEEK_SET) {
        return ERR_INVALID_PARAM;
    }
    if (target < 0 || target > INT32_MAX)
        return ERR_INVALID_PARAM;
    int64_t buffered = r->ReadEnd - r->BufferBase;
    if (target >= r->BufferPos && target <= r->BufferPos + buffered) {
        r->ReadPos = r->BufferBase + (target - r->BufferPos);
        r->Eof = 0;
        return ERR_NONE;
    }
    int result = r->Input->Seek(static_cast<filepos_t>(target));
    if (result != ERR_NONE)
        return result;
    ResetBuffer(r, static_cast<filepos_t>(target));
    r->Eof = 0;
    return ERR_NONE;
}

// True once a read or skip came up short.
bool_t Reader_Eof(format_reader* r) { return r->Eof; }

// Skips bytes: inside the buffer, by seeking on a file, by reading otherwise.
void Reader_Skip(format_reader* r, int length) {
    if (length <= 0)
        return;
    int avail = Buffered(r);
    if (length <= avail) {
        r->ReadPos += length;
        return;
    }
    if (r->Input && r->Input->Seekable()) {
        int64_t target = static_cast<int64_t>(Reader_FilePos(r)) + length;
        int64_t end = r->Input->Length();
        if (target > end) {
            target = std::max<int64_t>(end, Reader_FilePos(r));  // never backwards
            r->Eof = 1;
        }
        if (r->Input->Seek(static_cast<filepos_t>(target)) != ERR_NONE) {
            r->Eof = 1;
            return;
        }
        ResetBuffer(r, static_cast<filepos_t>(target));
        return;
    }
    while (length > 0) {
        int got = Fill(r, std::min(length, kBlockSize));
        if (got <= 0) {
            r->Eof = 1;
            return;
        }
        int step = std::min(got, length);
        r->ReadPos += step;
        length -= step;
    }
}

// Copies up to `length` bytes out of the buffer; answers the count read.
int Reader_Read(format_reader* r, void* data, int length) {
    auto* out = static_cast<uint8_t*>(data);
    int done = 0;
    while (done < length) {
        int got = Fill(r, 1);
        if (got <= 0) {
            r->Eof = 1;
            break;
        }
        int step = std::min(got, length - done);
        memcpy(out + done, r->ReadPos, static_cast<size_t>(step));
        r->ReadPos += step;
        done += step;
    }
    return done;
}

// The slow half of Reader_Read8: refills, or marks the end of data.
int Reader_Read8Refill(format_reader* r) {
    if (Fill(r, 1) >= 1)
        return *r->ReadPos++;
    r->Eof = 1;
    return -1;
}

// A 32-bit big-endian value; the end of data shows in Reader_Eof.
uint32_t Reader_ReadBE32(format_reader* r) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<uint32_t>(Reader_Read8(r) & 0xff);
    return value;
}

// Hands out the next bytes as a reference into the current block.
int Reader_ReadAsRef(format_reader* r, int length, format_ref* ref) {
    *ref = format_ref{};
    if (length <= 0)
        return ERR_NONE;
    if (length > kMaxRefLength)
        return ERR_INVALID_DATA;
    int avail = Fill(r, length);
    if (avail < 0)
        return avail;
    int take = std::min(avail, length);
    if (take < length)
        r->Eof = 1;
    if (take == 0)
        return ERR_NONE;
    r->Block->refs.fetch_add(1, std::memory_order_relaxed);
    ref->Data = r->ReadPos;
    ref->Length = take;
    ref->Block = r->Block;
    r->ReadPos += take;
    return ERR_NONE;
}

filepos_t Reader_FilePos(format_reader* r) {
    return r->BufferPos + static_cast<filepos_t>(r->ReadPos - r->BufferBase);
}

fourcc_t Reader_InputClass(format_reader* r) { return r->Input ? r->Input->Class : 0; }

void Ref_Release(format_ref* ref) {
    ReleaseBlock(ref->Block);
    *ref = format_ref{};
}

}  // extern "C"
