// Regular expressions (ECMAScript) over a program's output or a file's text.
// The matching is compiled once, in text_match.cpp: <regex> costs each file
// that includes it several seconds to compile, more under the sanitizers.
#pragma once
#include <string>
#include <vector>

namespace ombrix::test {

// The first match of `pattern` in `text`: the whole match, then each group
// (empty when it took no part); an empty list when nothing matches.
std::vector<std::string> SearchText(const std::string& text, const std::string& pattern);

// Whether `pattern` matches somewhere in `text`.
bool TextHas(const std::string& text, const std::string& pattern);

// `pattern` against the whole of `text`, in the same form as SearchText.
std::vector<std::string> MatchText(const std::string& text, const std::string& pattern);

}  // namespace ombrix::test
