// Formatting in the device's convention and UTF-8 text conversion.
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#pragma GCC diagnostic ignored "-Wformat"  // the device's "%hs" and "%I64d" are what is tested
#pragma GCC diagnostic ignored "-Wformat-extra-args"

namespace {

// Formats with a roomy buffer; the result must count what was written.
template <typename... Args>
std::string Narrow(const char* format, Args... args) {
    char buffer[256];
    const int n = _snprintf(buffer, sizeof buffer, format, args...);
    // A cut text would return -1, which no length equals, so this also fails any case whose output
    // does not fit the 256 bytes. It only records the failure: the text still goes back to be
    // compared.
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer))) << format;
    return buffer;
}

template <typename... Args>
std::wstring Wide(const wchar_t* format, Args... args) {
    wchar_t buffer[256];
    // The size counts characters, not bytes; sizeof would overstate the room, since a wchar_t is
    // wider than one byte.
    const int n = _snwprintf(buffer, 256, format, args...);
    EXPECT_EQ(n, static_cast<int>(std::wcslen(buffer)));
    return buffer;
}

// Null texts the compiler cannot see through, so that it does not reject
// the null-argument cases it would otherwise flag at build time.
const char* volatile kNoText = nullptr;
const wchar_t* volatile kNoWideText = nullptr;

// The formatting runs while the table is being built, so the length checks inside Narrow report
// before the first text is compared.
struct NarrowCase {
    std::string actual;
    const char* expected;
};
struct WideCase {
    std::wstring actual;
    const wchar_t* expected;
};

}  // namespace

TEST(Format, NarrowFormatsTakeWideTextThroughCapitalS) {
    // Too large values are cut to the width the format names: 70000 as %hd gives 70000 - 65536 =
    // 4464, and 300 as %hhu gives 300 - 256 = 44. Precision applies before width, so "%6.1S" of
    // "xyz" is one letter behind five spaces. %n must print nothing and not store through its null
    // argument, while the unknown %y is copied as it stands. The literals are split before "e"
    // because a hex escape would take that letter as another digit.
    const NarrowCase cases[] = {
        {Narrow("%s|%S|%ls|%hs", "ab", L"cd", L"ef", "gh"), "ab|cd|ef|gh"},
        {Narrow("<%S>", L"Gr\u00fc\u00dfe \u4e16"), "<Gr\xc3\xbc\xc3\x9f" "e \xe4\xb8\x96>"},
        {Narrow("%c%C%lc", 'a', L'\u00e9', L'z'), "a\xc3\xa9z"},
        {Narrow("%5d|%-5d|%05d|%+d|%x|%X|%o|%#x", 42, 42, 42, 42, 255, 255, 8, 255), "   42|42   |00042|+42|ff|FF|10|0xff"},
        {Narrow("%u|%ld|%lu|%hd|%hhu", 4000000000u, -5, 7u, 70000, 300), "4000000000|-5|7|4464|44"},
        {Narrow("%I64d|%lld|%I64u|%Iu", -9000000000LL, 9000000000LL, 18000000000ULL, size_t{5}),
         "-9000000000|9000000000|18000000000|5"},
        {Narrow("%.2s|%6.1S|%-4s|", "abc", L"xyz", "q"), "ab|     x|q   |"},
        {Narrow("%*d|%-*d|%.*s|%%", 4, 7, 3, 8, 1, "zz"), "   7|8  |z|%"},
        {Narrow("%s|%S", kNoText, kNoWideText), "(null)|(null)"},
        {Narrow("%.3f|%g|%e", 3.14159, 0.5, 1e10), "3.142|0.5|1.000000e+10"},
        {Narrow("%p", reinterpret_cast<void*>(0xBEEF)), "000000000000BEEF"},
        {Narrow("%n|%y|end", nullptr), "|%y|end"},
    };
    for (const NarrowCase& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Format, WideFormatsTakeNarrowTextThroughCapitalS) {
    // In a wide format %s takes wide text and %S takes UTF-8. A byte that is not valid UTF-8
    // becomes one U+FFFD and the text after it is kept. For "%08.3f" the zeros fill up to the
    // whole width: 2.500 has five characters, so three zeros go in front.
    const WideCase cases[] = {
        {Wide(L"%s|%S|%ls|%hs", L"ab", "cd", L"ef", "gh"), L"ab|cd|ef|gh"},
        {Wide(L"<%S>", "Gr\xc3\xbc\xc3\x9f" "e \xe4\xb8\x96"), L"<Gr\u00fc\u00dfe \u4e16>"},
        {Wide(L"<%S>", "bad \xff end"), L"<bad \ufffd end>"},
        {Wide(L"%c%C%hc", L'\u00e9', 'b', 'c'), L"\u00e9bc"},
        {Wide(L"%-6s|%08.3f|%lu", L"ab", 2.5, 12u), L"ab    |0002.500|12"},
    };
    for (const WideCase& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Format, CutTextIsTerminatedAndReportedAsMinusOne) {
    char narrow[8];
    // The '#' filling makes a write past the stated size visible. With size 6, five letters and
    // the terminator use indexes 0 to 5, so index 6 must be unchanged.
    std::memset(narrow, '#', sizeof narrow);
    EXPECT_EQ(_snprintf(narrow, 6, "%s", "abcdefgh"), -1);
    EXPECT_STREQ(narrow, "abcde");
    EXPECT_EQ(narrow[6], '#');
    // Exactly the buffer's size leaves no room for the terminator: cut too.
    EXPECT_EQ(_snprintf(narrow, 4, "abcd"), -1);
    EXPECT_STREQ(narrow, "abc");
    // One more byte than in the call before is enough: four letters and the terminator fill all 5,
    // and the result is the length again.
    EXPECT_EQ(_snprintf(narrow, 5, "abcd"), 4);
    // A cut never splits a UTF-8 sequence: "a" + two-byte "é" into 3 bytes keeps "a".
    EXPECT_EQ(_snprintf(narrow, 3, "a%S", L"\u00e9"), -1);
    EXPECT_STREQ(narrow, "a");
    // With size 0 there is no room even for a terminator. The 'a' left by the call before shows
    // that none was written at index 0.
    EXPECT_EQ(_snprintf(narrow, 0, "abc"), -1);
    EXPECT_EQ(narrow[0], 'a');

    wchar_t wide[8];
    std::wmemset(wide, L'#', 8);
    EXPECT_EQ(_snwprintf(wide, 4, L"%s", L"abcdef"), -1);
    EXPECT_STREQ(wide, L"abc");
    EXPECT_EQ(wide[4], L'#');
}

TEST(Format, WsprintfStopsAtItsDocumentedBound) {
    std::wstring big(2000, L'x');
    std::wstring buffer(WSPRINTF_MAX_CHARS + 16, L'#');
    // wsprintfW is given no buffer size, so only its own bound stops the 2000 letters. The buffer
    // is 16 characters longer than that bound, which leaves '#' marks behind it to check.
    EXPECT_EQ(wsprintfW(buffer.data(), L"%s", big.c_str()), -1);
    // The last place within the bound goes to the terminator. The length is taken with wcslen
    // because the string object itself keeps its full size.
    EXPECT_EQ(std::wcslen(buffer.c_str()), static_cast<size_t>(WSPRINTF_MAX_CHARS - 1));
    EXPECT_EQ(buffer[WSPRINTF_MAX_CHARS], L'#');
    EXPECT_EQ(wsprintfW(buffer.data(), L"%d-%S", 7, "ok"), 4);
    EXPECT_STREQ(buffer.c_str(), L"7-ok");
}

TEST(TextConversion, RoundTripsUtf8WithSizeQueries) {
    const wchar_t* wide = L"Gr\u00fc\u00dfe \U0001F600";
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(needed, 13);  // "Gr", two 2-byte letters, "e ", a 4-byte emoji, the terminator
    char narrow[32];
    std::memset(narrow, '#', sizeof narrow);
    // CP_ACP must give the same UTF-8 bytes as CP_UTF8. The queried size is passed as the room, so
    // an exact fit has to succeed and leave the next byte alone.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, needed, nullptr, nullptr), needed);
    EXPECT_STREQ(narrow, "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80");
    EXPECT_EQ(narrow[needed], '#');

    wchar_t back[16];
    // Five letters, the space, the emoji and the terminator make 8: the emoji takes a single
    // wchar_t here, not a surrogate pair.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, narrow, -1, nullptr, 0), 8);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, narrow, -1, back, 16), 8);
    EXPECT_STREQ(back, wide);
    // Without -1 no terminator is counted or written.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, back, 16), 2);
}

TEST(TextConversion, ShortBuffersAndBadInputFail) {
    char narrow[4];
    std::memset(narrow, '#', sizeof narrow);
    // The odd value set before a call proves that the error read afterwards came from that call
    // and was not left by an earlier one.
    SetLastError(0xdeadbeef);
    // Two letters of two bytes each and the terminator need 5 bytes, one more than there is.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9\u00e9", -1, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    wchar_t wide[2];
    SetLastError(0xdeadbeef);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    SetLastError(0xdeadbeef);
    // A lead byte without its second byte fails the whole conversion under the strict flag.
    // Without the flag, as below, it becomes one U+FFFD and counts as one character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xc3", 2, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xc3", 1, wide, 2), 1);
    EXPECT_EQ(wide[0], L'\ufffd');

    SetLastError(0xdeadbeef);
    // An unsupported code page is refused even for a plain ASCII letter.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Compare, CaseBlindComparisons) {
    EXPECT_EQ(_wcsicmp(L"Player.EXE", L"player.exe"), 0);
    // Case is ignored for accented letters too, not just for ASCII.
    EXPECT_EQ(_wcsicmp(L"\u00c9t\u00e9", L"\u00e9T\u00c9"), 0);
    // The order is decided after the case is evened out: by raw values 'a' (97) would come after
    // 'A' (65) and the result would be positive.
    EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
    // The first six characters, "TCPMP_", are all that is compared; the texts differ right after
    // them.
    EXPECT_EQ(_wcsnicmp(L"TCPMP_Win", L"tcpmp_other", 6), 0);
    EXPECT_EQ(_stricmp("YouTube.com", "youtube.COM"), 0);
    EXPECT_GT(_strnicmp("b", "A", 1), 0);
    EXPECT_EQ(_wtoi(L"  -42x"), -42);
    wchar_t digits[40];
    EXPECT_STREQ(_itow(-1234, digits, 10), L"-1234");
    EXPECT_STREQ(_itow(255, digits, 16), L"ff");
}
