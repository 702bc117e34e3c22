// printf-style formatting in the device's convention (see ce/crt.h): one
// engine for narrow and wide output, always bounded, always terminated.
#include <ce/winbase.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "utf8.h"

namespace {

using ce::kernel::AppendUtf8;
using ce::kernel::DecodeUtf8;
using ce::kernel::DecodeWide;

// Output that keeps at most capacity - 1 units and remembers a cut.
template <typename Unit>
struct Output {
    // Borrowed from the caller; capacity counts units, not bytes, and includes the terminator.
    Unit* buffer;
    size_t capacity;
    size_t length = 0;
    bool cut = false;

    void Put(Unit u) {
        // One unit stays reserved for the terminator. Writing the test as length + 1 < capacity,
        // rather than length < capacity - 1, keeps a zero capacity from wrapping round. After the
        // first refusal length stands still, so later units are refused too and the text stays a
        // plain prefix.
        if (length + 1 < capacity) buffer[length++] = u;
        else cut = true;
    }
    void Put(std::basic_string_view<Unit> text) {
        for (Unit u : text) Put(u);
    }
    // Terminates; a narrow cut drops a UTF-8 sequence it would have split.
    int Finish() {
        // With no room even for a terminator, nothing may be written.
        if (capacity == 0) return -1;
        if constexpr (sizeof(Unit) == 1) {
            if (cut) {
                // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last
                // sequence. For "ab" plus the two-byte C3 A9 at capacity 4, the buffer holds a, b,
                // C3 when A9 is refused; the lead needs 2 bytes and has 1, so length falls from 3
                // to 2.
                size_t start = length;
                while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80) --start;
                if (start > 0 && static_cast<unsigned char>(buffer[start - 1]) >= 0xC0) {
                    const auto lead = static_cast<unsigned char>(buffer[start - 1]);
                    // The lead byte tells the sequence's full length; a last sequence that is
                    // complete is kept although the text was cut.
                    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                    if (length - (start - 1) < need) length = start - 1;
                }
            }
        }
        buffer[length] = 0;
        return cut ? -1 : static_cast<int>(length);
    }
};

// Text of one unit type from the other (or the same), precision applied to the source.
template <typename Unit>
std::basic_string<Unit> FromNarrow(const char* s, int precision) {
    // strnlen stops at the precision, so a string given with one need not be terminated. Precision
    // counts source bytes here: 3 takes an "a" and a two-byte character.
    const size_t n = precision < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(precision));
    std::string_view in(s, n);
    if constexpr (sizeof(Unit) == 1) {
        return std::string(in);
    } else {
        std::wstring out;
        // DecodeUtf8 moves pos forward itself, which is why the loop has no step.
        for (size_t pos = 0; pos < in.size();) out += static_cast<wchar_t>(DecodeUtf8(in, pos));
        return out;
    }
}

template <typename Unit>
std::basic_string<Unit> FromWide(const wchar_t* s, int precision) {
    // Precision counts wide characters, so narrow output can hold more bytes than the precision
    // says.
    const size_t n = precision < 0 ? std::wcslen(s) : wcsnlen(s, static_cast<size_t>(precision));
    std::wstring_view in(s, n);
    if constexpr (sizeof(Unit) == 1) {
        std::string out;
        for (size_t pos = 0; pos < in.size();) AppendUtf8(out, DecodeWide(in, pos));
        return out;
    } else {
        return std::wstring(in);
    }
}

// Copies char by char without decoding, so it is fit only for ASCII, such as formatted digits.
template <typename Unit>
std::basic_string<Unit> Widen(const std::string& ascii) {
    return std::basic_string<Unit>(ascii.begin(), ascii.end());
}

struct Spec {
    std::string flags;
    // -1 means not given. For precision that differs from 0, which "%.0f" or a bare "." asks for.
    int width = -1;
    int precision = -1;
    enum Size { Default, Char8, Short, Long, LongLong, Pointer, LongDouble, Narrow, Wide } size = Default;
};

// Pads `body` to the conversion's width (left or right).
template <typename Unit>
void Emit(Output<Unit>& out, const Spec& spec, std::basic_string_view<Unit> body) {
    // Width is measured in output units, so in narrow output a two-byte UTF-8 character fills two
    // columns of it. Padding is always spaces; the '0' flag has effect only in HostNumber.
    const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    const size_t pad = body.size() < width ? width - body.size() : 0;
    const bool left = spec.flags.find('-') != std::string::npos;
    if (!left)
        for (size_t i = 0; i < pad; ++i) out.Put(Unit(' '));
    out.Put(body);
    if (left)
        for (size_t i = 0; i < pad; ++i) out.Put(Unit(' '));
}

// A number through the host's printf, which handles flags, width and precision alike.
template <typename T>
std::string HostNumber(const Spec& spec, const char* length, char conversion, T value) {
    // Rebuilds a narrow format from the parsed parts: flags "-", width 8, precision 3, length "ll"
    // and conversion 'd' give "%-8.3lld". The caller must pass a value whose type fits length and
    // conversion, since snprintf cannot check it.
    std::string format = "%" + spec.flags;
    if (spec.width >= 0) format += std::to_string(spec.width);
    if (spec.precision >= 0) format += "." + std::to_string(spec.precision);
    format += length;
    format += conversion;
    char small[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(small, sizeof small, format.c_str(), value);
    if (n < 0) return {};
    // snprintf returns the full length even when it had to cut, so n tells whether the text fitted
    // and, if not, how large the second buffer must be.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format.c_str(), value);
#pragma GCC diagnostic pop
    // Drops the extra char that held snprintf's terminator.
    big.resize(static_cast<size_t>(n));
    return big;
}

// The engine: `wideFormat` decides what "%s" and "%c" mean.
template <typename Unit>
int Format(Unit* buffer, size_t count, const Unit* format, va_list args) {
    constexpr bool wideFormat = sizeof(Unit) != 1;
    if (!buffer || !format) return -1;
    Output<Unit> out{buffer, count};
    va_list ap;
    // Works on a copy, so the caller's list is not advanced and the caller still ends its own.
    va_copy(ap, args);

    for (const Unit* p = format; *p; ++p) {
        if (*p != Unit('%')) {
            out.Put(*p);
            continue;
        }
        // Remembers the '%' so that an unknown conversion can be written out whole.
        const Unit* start = p++;
        if (*p == Unit('%')) {
            out.Put(Unit('%'));
            continue;
        }
        Spec spec;
        while (*p == Unit('-') || *p == Unit('+') || *p == Unit(' ') || *p == Unit('#') || *p == Unit('0'))
            spec.flags += static_cast<char>(*p++);
        // Arguments must be taken in the order width, precision, value, which is the order they
        // are parsed in.
        if (*p == Unit('*')) {
            spec.width = va_arg(ap, int);
            // A negative width argument means left alignment: -6 with 42 gives "42" and four
            // spaces.
            if (spec.width < 0) {
                spec.flags += '-';
                spec.width = -spec.width;
            }
            ++p;
        } else {
            while (*p >= Unit('0') && *p <= Unit('9')) spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (*p++ - '0');
        }
        if (*p == Unit('.')) {
            ++p;
            spec.precision = 0;
            if (*p == Unit('*')) {
                // A negative value here counts as no precision, because HostNumber and the string
                // converters test for that.
                spec.precision = va_arg(ap, int);
                ++p;
            } else {
                while (*p >= Unit('0') && *p <= Unit('9')) spec.precision = spec.precision * 10 + (*p++ - '0');
            }
        }
        // Length modifiers, the device's and the C library's.
        if (*p == Unit('h')) {
            ++p;
            spec.size = Spec::Short;
            if (*p == Unit('h')) ++p, spec.size = Spec::Char8;
        } else if (*p == Unit('l')) {
            ++p;
            spec.size = Spec::Long;
            if (*p == Unit('l')) ++p, spec.size = Spec::LongLong;
        } else if (*p == Unit('w')) {
            ++p, spec.size = Spec::Wide;
        } else if (*p == Unit('L')) {
            ++p, spec.size = Spec::LongDouble;
        } else if (*p == Unit('q') || *p == Unit('j')) {
            ++p, spec.size = Spec::LongLong;
        } else if (*p == Unit('z') || *p == Unit('t')) {
            ++p, spec.size = Spec::Pointer;
        } else if (*p == Unit('I')) {
            // The tests run left to right and stop at the first mismatch, so a format ending after
            // 'I' is not read past its terminator.
            if (p[1] == Unit('6') && p[2] == Unit('4')) p += 3, spec.size = Spec::LongLong;
            else if (p[1] == Unit('3') && p[2] == Unit('2')) p += 3, spec.size = Spec::Default;
            else ++p, spec.size = Spec::Pointer;
        }

        const Unit conversion = *p;
        const bool shortSize = spec.size == Spec::Short;
        // For characters and strings 'l' and 'w' both mean wide, whatever the format's own width.
        const bool longSize = spec.size == Spec::Long || spec.size == Spec::Wide;
        switch (conversion) {
            case Unit('d'):
            case Unit('i'): {
                // Short and char arguments arrive promoted to int and are narrowed again here:
                // "%hd" with 70000 prints 4464. 'l' falls to the last branch and reads an int, not
                // the host's long.
                long long v;
                if (spec.size == Spec::LongLong || spec.size == Spec::Pointer) v = va_arg(ap, long long);
                else if (spec.size == Spec::Short) v = static_cast<short>(va_arg(ap, int));
                else if (spec.size == Spec::Char8) v = static_cast<signed char>(va_arg(ap, int));
                else v = va_arg(ap, int);
                // HostNumber has already applied width and flags, so an empty Spec keeps Emit from
                // padding twice.
                Emit<Unit>(out, Spec{}, Widen<Unit>(HostNumber(spec, "ll", 'd', v)));
                break;
            }
            case Unit('u'):
            case Unit('x'):
            case Unit('X'):
            case Unit('o'): {
                // Reading unsigned int before widening keeps the sign from spreading: "%x" with -1
                // gives eight f's, not sixteen.
                unsigned long long v;
                if (spec.size == Spec::LongLong || spec.size == Spec::Pointer) v = va_arg(ap, unsigned long long);
                else if (spec.size == Spec::Short) v = static_cast<unsigned short>(va_arg(ap, unsigned int));
                else if (spec.size == Spec::Char8) v = static_cast<unsigned char>(va_arg(ap, unsigned int));
                else v = va_arg(ap, unsigned int);
                Emit<Unit>(out, Spec{}, Widen<Unit>(HostNumber(spec, "ll", static_cast<char>(conversion), v)));
                break;
            }
            case Unit('e'):
            case Unit('E'):
            case Unit('f'):
            case Unit('F'):
            case Unit('g'):
            case Unit('G'):
            case Unit('a'):
            case Unit('A'): {
                // Only the chosen branch reads an argument. A float arrives as a double, so one
                // double case serves both.
                std::string text = spec.size == Spec::LongDouble
                                       ? HostNumber(spec, "L", static_cast<char>(conversion), va_arg(ap, long double))
                                       : HostNumber(spec, "", static_cast<char>(conversion), va_arg(ap, double));
                Emit<Unit>(out, Spec{}, Widen<Unit>(text));
                break;
            }
            case Unit('p'): {
                // The device shows a pointer as all its hex digits, upper case.
                const auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
                // Two digits per byte plus the terminator; the number is zero-filled to full size,
                // and Emit then adds any wider padding.
                char digits[2 * sizeof(uintptr_t) + 1];
                std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(uintptr_t)),
                              static_cast<unsigned long long>(v));
                Emit<Unit>(out, spec, Widen<Unit>(digits));
                break;
            }
            case Unit('c'):
            case Unit('C'): {
                // Which width the character has: the format's own for "%c", the other for "%C".
                const bool wideArg = longSize ? true : shortSize ? false : ((conversion == Unit('c')) == wideFormat);
                std::basic_string<Unit> text;
                if (wideArg) {
                    const wchar_t c[2] = {static_cast<wchar_t>(va_arg(ap, wint_t)), 0};
                    // FromWide measures up to the terminator and would return nothing for a zero
                    // character, so that unit is built by hand and counts in the length.
                    text = c[0] ? FromWide<Unit>(c, -1) : std::basic_string<Unit>(1, Unit(0));
                } else {
                    const char c[2] = {static_cast<char>(va_arg(ap, int)), 0};
                    // Goes through unsigned char so that a byte such as 0xE9 becomes unit 0xE9 and
                    // not a sign-extended value. A single byte is not decoded as UTF-8, unlike a
                    // narrow string.
                    if constexpr (wideFormat) text = std::basic_string<Unit>(1, static_cast<Unit>(static_cast<unsigned char>(c[0])));
                    else text = std::basic_string<Unit>(1, c[0]);
                }
                Emit<Unit>(out, spec, text);
                break;
            }
            case Unit('s'):
            case Unit('S'): {
                // Without a modifier, "%s" takes the format's own width and "%S" the other: in a
                // wide format "%s" reads wchar_t and "%S" reads char.
                const bool wideArg = longSize ? true : shortSize ? false : ((conversion == Unit('s')) == wideFormat);
                std::basic_string<Unit> text;
                if (wideArg) {
                    const wchar_t* s = va_arg(ap, const wchar_t*);
                    // A null string prints as "(null)" in full; the precision is dropped so that
                    // it cannot shorten the marker.
                    text = FromWide<Unit>(s ? s : L"(null)", s ? spec.precision : -1);
                } else {
                    const char* s = va_arg(ap, const char*);
                    text = FromNarrow<Unit>(s ? s : "(null)", s ? spec.precision : -1);
                }
                Emit<Unit>(out, spec, text);
                break;
            }
            // The argument is still consumed, so that the conversions after it read their own.
            case Unit('n'):
                // Writing through an argument is never wanted from a format.
                (void)va_arg(ap, void*);
                break;
            default:
                // An unknown conversion stands as written.
                for (const Unit* q = start; q <= p && *q; ++q) out.Put(*q);
                // When the format ends inside a conversion, p stands on the terminator. Stepping
                // back lets the loop's ++p land on it again and stop; "50%" therefore prints as
                // "50%".
                if (!*p) --p;
                break;
        }
    }
    va_end(ap);
    return out.Finish();
}

}  // namespace

extern "C" {

// count includes the terminator: "abcd" with count 4 stores "abc" and returns -1.
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
    return Format<char>(buffer, count, format, args);
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Format<char>(buffer, count, format, args);
    va_end(args);
    return n;
}

// count is in wchar_t units, not bytes.
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
    return Format<wchar_t>(buffer, count, format, args);
}

int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Format<wchar_t>(buffer, count, format, args);
    va_end(args);
    return n;
}

// The caller passes no size, so output is bounded by WSPRINTF_MAX_CHARS units, terminator
// included; the buffer must have room for the text up to that limit.
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
    return Format<wchar_t>(buffer, WSPRINTF_MAX_CHARS, format, args);
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Format<wchar_t>(buffer, WSPRINTF_MAX_CHARS, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
