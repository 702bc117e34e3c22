// Wide <-> narrow text: UTF-8 always, whatever the process locale.
#include <ce/winbase.h>
#include <ce_internal/text.h>

#include <cstring>

#include "utf8.h"

namespace ce::kernel {

// Surrogates and values past 0x10FFFF are swapped for kReplacement before the length is chosen, so
// each branch below sees only a code point that UTF-8 can carry.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // 0x20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads one code point at pos and moves pos past it. in[pos] must exist, so callers loop while pos
// is below the size; pos always advances, so those loops end.
char32_t DecodeUtf8(std::string_view in, size_t& pos, bool* valid) {
    // Skips just one byte, so a good character after a broken lead byte survives: C3 41 gives
    // kReplacement, then 'A'.
    auto fail = [&]() {
        ++pos;
        if (valid) *valid = false;
        return kReplacement;
    };
    const auto b0 = static_cast<unsigned char>(in[pos]);
    if (valid) *valid = true;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra;
    char32_t cp;
    // The smallest value that needs this length; anything lower is an overlong form.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte without a lead, or F8 and above.
        return fail();
    }
    // The last byte read below is in[pos + extra], so a sequence cut off by the end of the input
    // fails here.
    if (pos + extra >= in.size()) return fail();
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(in[pos + i]);
        if ((b & 0xC0) != 0x80) return fail();
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0, below 0x80, and ED A0 80 to the surrogate 0xD800: both are refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail();
    pos += extra + 1;
    return cp;
}

// Takes surrogate pairs as well as whole code points in one unit.
char32_t DecodeWide(std::wstring_view in, size_t& pos, bool* valid) {
    char32_t c = static_cast<char32_t>(in[pos++]);
    if (valid) *valid = true;
    if (c >= 0xD800 && c <= 0xDBFF && pos < in.size()) {
        char32_t low = static_cast<char32_t>(in[pos]);
        // pos moves only for a true low half; otherwise that unit is read by itself next time.
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++pos;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        if (valid) *valid = false;
        return kReplacement;
    }
    return c;
}

}  // namespace ce::kernel

namespace ce {

std::string ToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (size_t pos = 0; pos < wide.size();) kernel::AppendUtf8(out, kernel::DecodeWide(wide, pos));
    return out;
}

// Writes one wchar_t per code point, never a surrogate pair. Malformed bytes turn into
// kReplacement without any report.
std::wstring FromUtf8(std::string_view narrow) {
    std::wstring out;
    out.reserve(narrow.size());
    for (size_t pos = 0; pos < narrow.size();) out += static_cast<wchar_t>(kernel::DecodeUtf8(narrow, pos));
    return out;
}

}  // namespace ce

namespace {

// All three are handled as UTF-8.
bool KnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8; }

}  // namespace

extern "C" {

// The whole result is built in out first, so a failing call leaves the caller's buffer untouched.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    if (!KnownCodePage(CodePage) || !lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative count takes in the terminator, which is then converted and counted: "abc" gives
    // 4. With an explicit count no terminator is added.
    const size_t length = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::string_view in(lpMultiByteStr, length);
    std::wstring out;
    out.reserve(length);
    for (size_t pos = 0; pos < in.size();) {
        bool valid = true;
        char32_t cp = ce::kernel::DecodeUtf8(in, pos, &valid);
        // Tests the flag, not the character, because a properly encoded replacement character in
        // the input is valid.
        if (!valid && (dwFlags & MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        out += static_cast<wchar_t>(cp);
    }
    // A size of 0 asks for the length needed, in wide characters.
    if (cchWideChar == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(wchar_t));
    return static_cast<int>(out.size());
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                               int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    // UTF-8 has a form for every character: a default character makes no sense.
    if (!KnownCodePage(CodePage) || !lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (CodePage == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Cleared before the size check, so it is set even when the buffer proves too short.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
    const size_t length = cchWideChar < 0 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    std::string out = ce::ToUtf8(std::wstring_view(lpWideCharStr, length));
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    // Sizes here are bytes: 0x20AC needs 3, and a buffer of 2 gets nothing rather than part of a
    // character.
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}

}  // extern "C"
