// An address as a person types it: blanks around it dropped, "http://" put
// in front when it names no scheme.
#pragma once
#include <string>
#include <string_view>

std::string TypedAddress(std::string_view typed);
