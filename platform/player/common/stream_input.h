// The inputs under a reader: a byte source that knows its class id, maybe
// its length, and how to reposition. Private to the host library.
#pragma once
#include <ce/player/common.h>

#include <string>

struct stream_input {
    explicit stream_input(fourcc_t cls) : Class(cls) {}
    virtual ~stream_input() = default;
    stream_input(const stream_input&) = delete;
    stream_input& operator=(const stream_input&) = delete;

    // Reads up to `length` bytes; answers the count, 0 at the end, ERR_ on failure.
    virtual int Read(void* data, int length) = 0;
    // Moves to an absolute position at or after 0; ERR_ when the input cannot.
    virtual int Seek(filepos_t pos) = 0;
    // Total length in bytes, or -1 when the input does not say.
    virtual filepos_t Length() const = 0;
    // True when Seek is cheap, so that skipping may seek instead of reading.
    virtual bool Seekable() const = 0;

    // Makes the request or read under way, and every later one, fail at
    // once; called from another thread while the process closes.
    virtual void Interrupt() {}

    const fourcc_t Class;
    std::string ContentType;
    // Set when the data ended before its end: the failed read's ERR_ (or a
    // body shorter than announced), and how many bytes had come by then.
    int Failure = ERR_NONE;
    filepos_t FailedAt = 0;
};

namespace ce::player {

// The two inputs: a host file, and an http:// address fetched through WinInet.
int OpenFileInput(const std::string& hostPath, stream_input** input);
int OpenHttpInput(const std::wstring& address, stream_input** input);

// Inputs that a read may keep waiting, known so that Input_InterruptAll
// reaches them; an input registers before its first request and leaves
// first thing in its destructor.
void RegisterInput(stream_input* input);
void UnregisterInput(stream_input* input);
// True once Input_InterruptAll was called: no input may start a request.
bool InputsInterrupted();

}  // namespace ce::player

namespace ce::player {

// Puts a reader at the start of an input, with nothing buffered.
void ReaderAttach(format_reader* reader, stream_input* input);
// Gives back the reader's block; the input stays open.
void ReaderDetach(format_reader* reader);

}  // namespace ce::player
