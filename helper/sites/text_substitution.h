// Replacing short codes by single characters in place, as the link decoders
// do: the rest of each code is marked with a placeholder byte and dropped
// when the text is copied out.
#pragma once
#include <cstddef>
#include <span>

// The byte that marks a character to be dropped.
inline constexpr char PlaceholderByte = 0x7F;

// A code of one to three characters and the character it stands for.
struct TextSubstitution {
    const char* code;
    char replacement;
};

// Runs each substitution over `text` in order, from its start, every occurrence;
// the text keeps its length.
void ApplySubstitutions(char* text, std::span<const TextSubstitution> substitutions);

// A new heap text holding `text` without its placeholder bytes, then `suffix`.
char* CopyWithoutPlaceholders(const char* text, const char* suffix);
