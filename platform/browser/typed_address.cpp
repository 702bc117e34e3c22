// Typed addresses made whole (see typed_address.h).
#include "typed_address.h"

#include <cctype>

std::string TypedAddress(std::string_view typed) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
    while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
    if (typed.empty()) return {};
    // A scheme is letters, digits, "+", "-" and "." after a first letter, then "://".
    size_t colon = typed.find("://");
    bool hasScheme = colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(typed[0]));
    for (size_t i = 0; hasScheme && i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(typed[i]);
        hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    return hasScheme ? std::string(typed) : "http://" + std::string(typed);
}
