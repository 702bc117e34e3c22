// Wide <-> narrow text inside the platform: always UTF-8, whatever the
// process locale. Invalid input is replaced, never dropped silently.
#pragma once
#include <string>
#include <string_view>

namespace ce {

std::string ToUtf8(std::wstring_view wide);
std::wstring FromUtf8(std::string_view narrow);

}  // namespace ce
