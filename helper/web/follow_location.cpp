// Following one redirect's Location: the literal forms as they are written,
// the two reference forms that cannot be joined literally resolved.
#include "web/follow_location.h"

#include <ce/winbase.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "diag/diag_log.h"

namespace {

// Converts `length` bytes of narrow text into `out` (room for `capacity`
// characters with the terminator); false when they do not fit.
bool ToWide(const char* text, size_t length, wchar_t* out, size_t capacity) {
    if (length >= capacity) return false;
    int written = length == 0 ? 0
                              : MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out,
                                                    static_cast<int>(capacity - 1));
    if (length != 0 && written <= 0) return false;
    out[written] = L'\0';
    return true;
}

// Copies a wide text into a buffer of `capacity` characters; false when it does not fit.
bool CopyInto(std::wstring_view text, wchar_t* out, size_t capacity) {
    if (text.size() >= capacity) return false;
    std::wmemcpy(out, text.data(), text.size());
    out[text.size()] = L'\0';
    return true;
}

// A relative-path reference: neither empty of a path nor a scheme's, no
// leading "/", and no ":" in its first segment (which would make it "scheme:...").
bool IsRelativePath(std::string_view location) {
    if (!location.empty() && location[0] == '/') return false;
    const size_t segmentEnd = location.find_first_of("/?#");
    return location.substr(0, segmentEnd).find(':') == std::string_view::npos;
}

// The scheme a Location begins with ("javascript" of "javascript:..."), or
// an empty view when it begins with none.
std::string_view SchemeOf(std::string_view location) {
    if (location.empty() || !std::isalpha(static_cast<unsigned char>(location[0]))) return {};
    size_t end = 1;
    while (end < location.size() && (std::isalnum(static_cast<unsigned char>(location[end])) ||
                                     location[end] == '+' || location[end] == '-' || location[end] == '.'))
        ++end;
    return end < location.size() && location[end] == ':' ? location.substr(0, end) : std::string_view{};
}

bool IsWebScheme(std::string_view scheme) {
    auto same = [scheme](std::string_view name) {
        return std::equal(scheme.begin(), scheme.end(), name.begin(), name.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    return same("http") || same("https");
}

// Where the host part of a network-path or absolute Location starts, npos
// for the other forms.
size_t HostPartStart(std::string_view location) {
    if (location.starts_with("//")) return 2;
    if (IsRelativePath(location)) return std::string_view::npos;
    const size_t scheme = location.find("://");
    return scheme == std::string_view::npos ? scheme : scheme + 3;
}

// Removes the "." and ".." segments of a path that begins with "/".
std::wstring RemoveDotSegments(std::wstring input) {
    std::wstring output;
    auto dropLastSegment = [&output] {
        const size_t slash = output.rfind(L'/');
        output.erase(slash == std::wstring::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.starts_with(L"../")) {
            input.erase(0, 3);
        } else if (input.starts_with(L"./")) {
            input.erase(0, 2);
        } else if (input.starts_with(L"/./")) {
            input.erase(0, 2);
        } else if (input == L"/.") {
            input = L"/";
        } else if (input.starts_with(L"/../")) {
            input.erase(0, 3);
            dropLastSegment();
        } else if (input == L"/..") {
            input = L"/";
            dropLastSegment();
        } else if (input == L"." || input == L"..") {
            input.clear();
        } else {
            const size_t next = input.find(L'/', 1);
            output += input.substr(0, next);
            input.erase(0, next);
        }
    }
    return output;
}

// The path and query that a network-path or relative-path reference
// (fragment already dropped) names from the current path.
std::wstring ResolvePath(std::wstring_view reference, std::wstring_view current, bool networkPath) {
    const size_t referenceQuery = reference.find(L'?');
    const std::wstring_view referencePath = reference.substr(0, referenceQuery);
    const std::wstring_view query =
        referenceQuery == std::wstring_view::npos ? std::wstring_view{} : reference.substr(referenceQuery);
    if (networkPath) return (referencePath.empty() ? L"/" : RemoveDotSegments(std::wstring(referencePath))) +
                            std::wstring(query);
    const size_t currentQuery = current.find(L'?');
    const std::wstring_view currentPath = current.substr(0, currentQuery);
    if (referencePath.empty()) {
        // Only a query (or nothing): the current path, with the new query if one is given.
        return std::wstring(currentPath) +
               std::wstring(referenceQuery != std::wstring_view::npos || currentQuery == std::wstring_view::npos
                                ? query
                                : current.substr(currentQuery));
    }
    const size_t folderEnd = currentPath.rfind(L'/');
    const std::wstring folder =
        folderEnd == std::wstring_view::npos ? L"/" : std::wstring(currentPath.substr(0, folderEnd + 1));
    return RemoveDotSegments(folder + std::wstring(referencePath)) + std::wstring(query);
}

// Resolves a network-path ("//host/path") or relative-path reference.
bool FollowReference(std::string_view location, wchar_t (&server)[ResolveServerCapacity],
                     wchar_t (&path)[ResolvePathCapacity]) {
    location = location.substr(0, location.find('#'));
    wchar_t reference[ResolvePathCapacity];
    if (!ToWide(location.data(), location.size(), reference, ResolvePathCapacity)) {
        LogError("ERROR - query location too long");
        return false;
    }
    std::wstring_view rest(reference);
    const bool networkPath = rest.starts_with(L"//");
    std::wstring_view host;
    if (networkPath) {
        rest.remove_prefix(2);
        const size_t authorityEnd = rest.find_first_of(L"/?");
        host = rest.substr(0, std::min(authorityEnd, rest.find(L':')));
        rest.remove_prefix(authorityEnd == std::wstring_view::npos ? rest.size() : authorityEnd);
        if (host.empty()) {
            LogError("ERROR - query location names no host");
            return false;
        }
    }
    const std::wstring next = ResolvePath(rest, path, networkPath);
    if (next.size() >= ResolvePathCapacity || host.size() >= ResolveServerCapacity) {
        LogError("ERROR - query location too long");
        return false;
    }
    if (networkPath) CopyInto(host, server, ResolveServerCapacity);
    CopyInto(next, path, ResolvePathCapacity);
    return true;
}

}  // namespace

std::string WithoutUserInfo(std::string_view location) {
    std::string text(location);
    const size_t start = HostPartStart(text);
    if (start == std::string::npos) return text;
    const std::string_view hostPart = std::string_view(text).substr(start, text.find_first_of("/?#", start) - start);
    const size_t at = hostPart.rfind('@');
    if (at != std::string_view::npos) text.erase(start, at + 1);
    return text;
}

bool FollowLocation(const char* rawLocation, wchar_t (&server)[ResolveServerCapacity],
                    wchar_t (&path)[ResolvePathCapacity]) {
    // "javascript:", "data:", "ftp://", "file://": nothing a web request can
    // follow, and joined to the server as a path they would make up an address.
    if (const std::string_view scheme = SchemeOf(rawLocation); !scheme.empty() && !IsWebScheme(scheme)) {
        LogError("ERROR - query location of scheme %.*s not followed", static_cast<int>(std::min<size_t>(scheme.size(), 32)),
                 scheme.data());
        return false;
    }
    // A login in the address ("user:pass@host") is not ours to send or keep.
    const std::string cleaned = WithoutUserInfo(rawLocation);
    const char* location = cleaned.c_str();
    const std::string_view value(cleaned);
    if (value.starts_with("//") || IsRelativePath(value)) return FollowReference(value, server, path);
    const char* scheme = std::strstr(location, "://");
    if (!scheme) {
        if (!ToWide(location, std::strlen(location), path, ResolvePathCapacity)) {
            LogError("ERROR - query location too long");
            return false;
        }
        return true;
    }
    const char* host = scheme + 3;
    const char* slash = std::strchr(host, '/');
    if (!slash) {
        LogError("ERROR - query location no page found");
        return false;
    }
    const char* colon = std::strchr(host, ':');
    const char* hostEnd = colon && colon < slash ? colon : slash;
    if (!ToWide(host, hostEnd - host, server, ResolveServerCapacity)) {
        LogError("ERROR - query location host too long");
        return false;
    }
    if (!ToWide(slash, std::strlen(slash), path, ResolvePathCapacity)) {
        LogError("ERROR - query location too long");
        return false;
    }
    return true;
}
