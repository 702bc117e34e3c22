// An address as a person types it: blanks around it dropped, "http://" put
// in front when it names no scheme, user info ("user:pass@") left out of an
// http address.
#pragma once
#include <string>
#include <string_view>

std::string TypedAddress(std::string_view typed);

// False for typed text that names no address: a number ("-1", "1.5"; a
// dotted IPv4 address is one), or a single word without a dot, colon or
// slash other than "localhost". Such text is refused, never fetched.
bool LooksLikeAddress(std::string_view typed);
