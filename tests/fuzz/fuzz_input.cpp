// Turning fuzz bytes into the narrow and wide texts the targets take, and
// what a target needs to say that a promise was broken.
#include "fuzz_entries.h"

#include <cstdio>
#include <cstdlib>

namespace ombrix::fuzz {

std::string NarrowInput(const uint8_t* data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != 0)
            text += static_cast<char>(data[i]);
    }
    return text;
}

std::wstring WideInput(const uint8_t* data, size_t size) {
    std::wstring text;
    for (size_t i = 0; i < size; ++i) {
        wchar_t c = data[i];
        if (c == 0xff) {
            // Two bytes, high one first: any UTF-16 value, lone surrogates too.
            c = i + 2 < size ? static_cast<wchar_t>((data[i + 1] << 8) | data[i + 2]) : 0;
            i += 2;
        } else if (c >= 0x80 && i + 1 < size) {
            c = static_cast<wchar_t>(((c & 0x7f) << 8) | data[++i]);
        }
        if (c != 0)
            text += c;
    }
    return text;
}

std::string FuzzBytes::Field() {
    std::string field;
    while (at_ < size_ && data_[at_] != 0) {
        // 0x01 takes the next byte as it is, so that a field may hold NUL and 0x01.
        if (data_[at_] == 1 && at_ + 1 < size_)
            ++at_;
        field += static_cast<char>(data_[at_++]);
    }
    if (at_ < size_)
        ++at_;
    return field;
}

std::wstring FuzzBytes::WideField() {
    const std::string field = Field();
    return WideInput(reinterpret_cast<const uint8_t*>(field.data()), field.size());
}

void Require(bool kept, const char* promise) {
    if (kept)
        return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

}  // namespace ombrix::fuzz
