// Typed addresses made whole (see typed_address.h).
#include "typed_address.h"

#include <ce_internal/http_address.h>

#include <arpa/inet.h>

#include <cctype>
#include <strings.h>

namespace {

// Completes typed text into an address and judges whether it names one at all. Both public
// functions trim first and share HasScheme, but neither calls the other: TypedAddress completes
// any text that is not blank, so a caller that wants plain words refused has to ask
// LooksLikeAddress as well.
std::string_view Trimmed(std::string_view typed) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
    while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
    return typed;
}

// A scheme is letters, digits, "+", "-" and "." after a first letter, then "://".
bool HasScheme(std::string_view typed) {
    size_t colon = typed.find("://");
    // typed[0] is read only after colon > 0 has shown that the text is not empty.
    bool hasScheme = colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(typed[0]));
    for (size_t i = 0; hasScheme && i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(typed[i]);
        hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    return hasScheme;
}

}  // namespace

std::string TypedAddress(std::string_view typed) {
    typed = Trimmed(typed);
    if (typed.empty()) return {};
    std::string address = HasScheme(typed) ? std::string(typed) : "http://" + std::string(typed);
    auto parsed = ce::ParseHttpAddress(address);
    // Rebuilt from its parts only to leave out user info; otherwise the text stays as typed, even
    // when it does not parse.
    return parsed && parsed->hadUserInfo ? ce::HttpAddressText(*parsed) : address;
}

bool LooksLikeAddress(std::string_view typed) {
    typed = Trimmed(typed);
    if (typed.empty()) return false;
    if (HasScheme(typed)) return true;
    const std::string text(typed);
    if (text.find_first_not_of("0123456789.+-") == std::string::npos) {
        in_addr v4{};
        return inet_pton(AF_INET, text.c_str(), &v4) == 1;
    }
    return text.find_first_of(".:/") != std::string::npos || strcasecmp(text.c_str(), "localhost") == 0;
}
