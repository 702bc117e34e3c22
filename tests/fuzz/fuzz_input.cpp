// Turning fuzz bytes into the narrow and wide texts the targets take.
#include "fuzz_entries.h"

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
        if (c >= 0x80 && i + 1 < size)
            c = static_cast<wchar_t>(((c & 0x7f) << 8) | data[++i]);
        if (c != 0)
            text += c;
    }
    return text;
}

}  // namespace ombrix::fuzz
