// Letter case folding and the C runtime's case-blind comparisons.
#include "ce_internal/fold_case.h"

#include <ce/winbase.h>

#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <cwchar>

namespace ce::kernel {
namespace {

// A locale with Unicode case tables, made once and never freed.
locale_t UnicodeLocale() {
    // A function-local static is initialised once even when several threads arrive together.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

wchar_t FoldCase(wchar_t c) {
    // ASCII is folded by arithmetic and needs no locale. If the locale could not be made, other
    // characters come back unchanged.
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    locale_t locale = UnicodeLocale();
    return locale ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale)) : c;
}

bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
    // Folding maps one character to one character, so different lengths cannot be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

}  // namespace ce::kernel

using ce::kernel::FoldCase;

namespace {

int AsciiFold(char c) {
    // Going through unsigned char keeps bytes from 0x80 up positive; they are compared unfolded.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + 32 : u;
}

}  // namespace

extern "C" {

int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const wchar_t ca = FoldCase(a[i]);
        const wchar_t cb = FoldCase(b[i]);
        // Order follows the folded values, so "_" sorts before "A", which counts as "a".
        if (ca != cb) return ca < cb ? -1 : 1;
        // Both strings end here; stopping keeps the loop from reading past their terminators.
        if (ca == 0) return 0;
    }
    return 0;
}

// The largest size_t acts as no limit, so the terminator ends the comparison.
int _wcsicmp(const wchar_t* a, const wchar_t* b) { return _wcsnicmp(a, b, static_cast<size_t>(-1)); }

int _strnicmp(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const int ca = AsciiFold(a[i]);
        const int cb = AsciiFold(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, static_cast<size_t>(-1)); }

int _wtoi(const wchar_t* text) { return text ? static_cast<int>(std::wcstol(text, nullptr, 10)) : 0; }

wchar_t* _itow(int value, wchar_t* buffer, int radix) {
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    // Base 10 shows a sign; other bases show the two's complement bits.
    unsigned int magnitude = (radix == 10 && value < 0) ? 0u - static_cast<unsigned int>(value)
                                                         : static_cast<unsigned int>(value);
    // Base 2 needs the most room, 32 digits for a 32-bit int.
    wchar_t digits[40];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse: -42 in base 10 yields "2", "4",
    // then "-42". Running once before the test gives "0" for zero. In base 16, -1 becomes
    // "ffffffff".
    do {
        const unsigned int d = magnitude % static_cast<unsigned int>(radix);
        digits[n++] = static_cast<wchar_t>(d < 10 ? L'0' + d : L'a' + d - 10);
        magnitude /= static_cast<unsigned int>(radix);
    } while (magnitude);
    wchar_t* out = buffer;
    if (radix == 10 && value < 0) *out++ = L'-';
    while (n) *out++ = digits[--n];
    *out = 0;
    return buffer;
}

}  // extern "C"
