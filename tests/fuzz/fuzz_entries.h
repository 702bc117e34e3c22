// The fuzz targets' bodies, shared by the libFuzzer drivers and by the
// replay test that runs every stored corpus file in the normal test run.
// Each takes any bytes and must neither crash nor leak on them.
#pragma once
#include <ce_testing/seams.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ombrix::fuzz {

// The FLV plug-in through the player's host: the bytes as a local file,
// opened, read to the end, then sought and read again.
int FlvEntry(const uint8_t* data, size_t size);
// The page-text scanners: chunked and whole-text searches, alternatives.
int ScanEntry(const uint8_t* data, size_t size);
// The link classifier and the link helpers on a wide link.
int LinkEntry(const uint8_t* data, size_t size);
// The tv-links redirect rules and the Megavideo decoder.
int TvlinksEntry(const uint8_t* data, size_t size);
// WinInet reading servers' answers: status line, header lines, HttpQueryInfoA's
// copies, followed redirects and the body in pieces.
int HttpEntry(const uint8_t* data, size_t size);
// A tapped link from the classifier through the helper's whole load, in
// either mode, with every server's answer taken from the bytes.
int ResolveEntry(const uint8_t* data, size_t size);
// The player's HTTP input under the FLV plug-in: status, Content-Length,
// Content-Type and a stream that is asked for again to go back.
int PlayerHttpEntry(const uint8_t* data, size_t size);

// The bytes as a narrow text, NUL bytes left out.
std::string NarrowInput(const uint8_t* data, size_t size);
// The bytes as a wide text: a byte below 0x80 is that character; 0xFF takes
// the next two bytes as any UTF-16 value (surrogates included); any other
// higher byte joins the next one into a character up to 0x7EFF. NUL
// characters are left out.
std::wstring WideInput(const uint8_t* data, size_t size);

// Takes fuzz bytes apart front to back; past the end it gives zeros and empty fields.
class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The bytes up to the next NUL (which is dropped) or to the end; 0x01
    // stands before a NUL or 0x01 that belongs to the field.
    std::string Field();
    // Field() as a wide text (see WideInput).
    std::wstring WideField();

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// While it lives, every HTTP request of the process is answered from the
// fuzz bytes, one answer per request (see docs/fuzzing.md for the layout);
// once the bytes are used up, servers close without a word.
class FuzzNetwork {
public:
    explicit FuzzNetwork(FuzzBytes& bytes);
    ~FuzzNetwork();
    FuzzNetwork(const FuzzNetwork&) = delete;
    FuzzNetwork& operator=(const FuzzNetwork&) = delete;
    // The body of the latest answer.
    const std::string& lastBody() const { return body_; }

private:
    static void Answer(void* self, const char* server, WORD port, const char* path, CeSeamHttpAnswer* answer);

    FuzzBytes& bytes_;
    std::string head_;
    std::string body_;
    DWORD pieces_[3] = {};
};

// Stops the fuzzer (a finding) when a promise of the code under test is broken.
void Require(bool kept, const char* promise);

// Makes the process's throw-away device (once) with trace lines and message
// boxes out of the way; answers the device's root folder.
const char* FuzzDeviceRoot();

}  // namespace ombrix::fuzz
