// Letter case as the device ignores it in names and comparisons.
#pragma once
#include <string>
#include <string_view>

namespace ce::kernel {

// The lower-case form of a character (ASCII always, other letters through
// the host's Unicode tables when the C.UTF-8 locale is there).
wchar_t FoldCase(wchar_t c);
// Whether two texts are equal ignoring letter case.
bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace ce::kernel
