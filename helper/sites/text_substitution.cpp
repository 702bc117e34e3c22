// In-place code substitution with placeholders, and the copy that drops them.
#include "sites/text_substitution.h"

#include "diag/alloc_retry.h"

#include <cstring>

// Order matters: later entries see the replacements and placeholders left by earlier ones. With
// "ab" standing for "X", "abc" becomes "X", 0x7F, "c". A code must not be empty, since codeLength
// - 1 would wrap.
void ApplySubstitutions(char* text, std::span<const TextSubstitution> substitutions) {
    for (const TextSubstitution& entry : substitutions) {
        const size_t codeLength = std::strlen(entry.code);
        char* at = text;
        while ((at = std::strstr(at, entry.code)) != nullptr) {
            at[0] = entry.replacement;
            std::memset(at + 1, PlaceholderByte, codeLength - 1);
            // Steps past the replacement, so an entry never matches its own output.
            at += codeLength;
        }
    }
}

char* CopyWithoutPlaceholders(const char* text, const char* suffix) {
    const size_t suffixLength = std::strlen(suffix);
    // An upper bound, as dropping placeholders only shortens the text.
    char* copy = static_cast<char*>(AllocRetry(std::strlen(text) + suffixLength + 1));
    char* out = copy;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in != PlaceholderByte)
            *out++ = *in;
    }
    std::memcpy(out, suffix, suffixLength + 1);
    return copy;
}
