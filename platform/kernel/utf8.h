// The kernel's UTF-8 codec, shared by text conversion and formatting.
#pragma once
#include <string>
#include <string_view>

namespace ce::kernel {

inline constexpr char32_t kReplacement = 0xFFFD;

// Appends `cp` as UTF-8 (invalid code points become U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);
// Decodes one code point at `pos`, advancing it; *valid is false for a
// malformed sequence (which decodes as U+FFFD and consumes one byte).
char32_t DecodeUtf8(std::string_view in, size_t& pos, bool* valid = nullptr);
// Decodes one code point of wide text at `pos`, joining a UTF-16 surrogate
// pair; a lone surrogate or an out-of-range value is U+FFFD, *valid false.
char32_t DecodeWide(std::wstring_view in, size_t& pos, bool* valid = nullptr);

}  // namespace ce::kernel
