// Servers' answers from fuzz bytes, through the platform's network in memory.
#include "fuzz_entries.h"

#include <ce/wininet.h>

#include <algorithm>

namespace ombrix::fuzz {

namespace {

// How an answer ends, by the low three bits of its shape byte.
constexpr DWORD kEndings[8] = {0, 0, 0, 0, ERROR_INTERNET_CONNECTION_RESET, ERROR_INTERNET_CONNECTION_ABORTED,
                               ERROR_INTERNET_TIMEOUT, ERROR_INTERNET_CANNOT_CONNECT};

bool IsPlainHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

}  // namespace

FuzzNetwork::FuzzNetwork(FuzzBytes& bytes) : bytes_(bytes) {
    CeSeamSetHttpAnswerer(Answer, this);
}

FuzzNetwork::~FuzzNetwork() {
    CeSeamSetHttpAnswerer(nullptr, nullptr);
}

void FuzzNetwork::Answer(void* context, const char* server, WORD /*port*/, const char* path,
                         CeSeamHttpAnswer* answer) {
    // What reaches a server: a host name that stands in an address as it is,
    // and a request target that cannot add a header or a second request.
    const std::string host(server);
    Require(!host.empty() && std::all_of(host.begin(), host.end(), IsPlainHostByte), "a plain host name");
    for (const char* c = path; *c; ++c)
        Require(static_cast<unsigned char>(*c) > 0x20 && static_cast<unsigned char>(*c) < 0x7f,
                "a request target without blanks, controls or non-ASCII bytes");

    auto* self = static_cast<FuzzNetwork*>(context);
    const uint8_t shape = self->bytes_.Byte();
    self->head_ = self->bytes_.Field();
    self->body_ = self->bytes_.Field();
    const DWORD pieceCount = (shape >> 5) & 3;
    for (DWORD i = 0; i < pieceCount; ++i)
        self->pieces_[i] = self->bytes_.Byte();
    if (!(shape & 0x10)) {
        answer->head = self->head_.data();
        answer->headLength = static_cast<DWORD>(self->head_.size());
    }
    answer->body = self->body_.data();
    answer->bodyLength = static_cast<DWORD>(self->body_.size());
    answer->pieces = self->pieces_;
    answer->pieceCount = pieceCount;
    answer->error = kEndings[shape & 7];
    answer->endWithBody = (shape & 8) ? TRUE : FALSE;
}

}  // namespace ombrix::fuzz
