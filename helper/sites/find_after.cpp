// Finding the place behind one or two markers.
#include "sites/url_helpers.h"

#include <cstring>

const char* FindAfter(const char* text, const char* first, const char* second) {
    const char* at = std::strstr(text, first);
    if (!at)
        return nullptr;
    at += std::strlen(first);
    if (!second)
        return at;
    const char* next = std::strstr(at, second);
    return next ? next + std::strlen(second) : nullptr;
}
