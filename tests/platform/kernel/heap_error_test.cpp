// Heap, last error and the system error texts.
#include <ce/windows.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_device.h"
#include "text_match.h"

TEST(Heap, ZeroedBlocksKnowTheirSizeAndGrowWithZeroTail) {
    HANDLE heap = GetProcessHeap();
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0);
    EXPECT_EQ(HeapSize(heap, 0, block), 100u);
    // The filling lets the old contents be told from the new zeros after the block grows: bytes 0
    // to 99 must keep 0xAB and bytes 100 to 299 must be 0.
    std::memset(block, 0xAB, 100);

    // The block may move, so the returned pointer replaces the old one, which must not be used or
    // freed any more.
    block = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 300));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, block), 300u);
    EXPECT_EQ(block[99], 0xAB);
    EXPECT_EQ(block[100], 0);
    EXPECT_EQ(block[299], 0);
    EXPECT_TRUE(HeapFree(heap, 0, block));
    // Freeing null counts as success.
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));

    // A request for zero bytes still gives a real block, distinct from failure, with size 0, and
    // it has to be freed like others.
    void* empty = HeapAlloc(heap, 0, 0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, empty), 0u);
    HeapFree(heap, 0, empty);
}

TEST(Heap, SeamMakesAChosenAllocationFail) {
    // The last two numbers are how many calls pass first and how many then fail. With 1 and 2, the
    // first call succeeds, the second and third fail with the given error, and the fourth succeeds
    // again.
    CeSeamFail("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, 1, 2);
    HANDLE heap = GetProcessHeap();
    void* first = HeapAlloc(heap, 0, 16);
    EXPECT_NE(first, nullptr);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(HeapAlloc(heap, 0, 16), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(HeapAlloc(heap, 0, 16), nullptr);
    void* fourth = HeapAlloc(heap, 0, 16);
    EXPECT_NE(fourth, nullptr);
    // Failed calls are counted along with the successful ones.
    EXPECT_EQ(CeSeamCallCount("HeapAlloc"), 4);
    HeapFree(heap, 0, first);
    HeapFree(heap, 0, fourth);
}

TEST(LastError, IsKeptPerThread) {
    SetLastError(1234);
    // The starting value differs from both 0 and 1234, so the 0 expected below can only have been
    // read in the thread.
    DWORD seenByOther = 0xdeadbeef;
    std::thread([&] {
        seenByOther = GetLastError();
        SetLastError(99);
    }).join();
    // A new thread starts with no error instead of inheriting 1234, and the 99 it sets stays its
    // own. The join above makes the result ready to read here.
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
}

// The text FormatMessageW gives for `code` in the usual call form ("" on failure).
static std::wstring SystemText(DWORD code, DWORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores the address of a new block in this
    // variable, which is why its own address is passed, cast to a text pointer. The block belongs
    // to the caller: it is copied and then released with LocalFree, which returns null on success.
    LPWSTR text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, language, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (n == 0) return {};
    std::wstring result(text, n);
    EXPECT_EQ(LocalFree(text), nullptr);
    return result;
}

TEST(FormatMessage, GivesTheDeviceTextsInEnglish) {
    struct Case {
        DWORD code;
        const wchar_t* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
        {ERROR_SHARING_VIOLATION, L"The process cannot access the file because it is being used by another process.\r\n"},
        {static_cast<DWORD>(E_FAIL), L"Unspecified error\r\n"},
        {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), L"The system cannot find the file specified.\r\n"},
    };
    // The default language, US English (0x409) and 0 must all give the same text. An HRESULT that
    // wraps a Win32 code, such as 0x80070002 for code 2, must give the text of the bare code.
    for (const Case& c : cases) {
        EXPECT_EQ(SystemText(c.code), c.text) << c.code;
        EXPECT_EQ(SystemText(c.code, 0x409), c.text) << c.code;
        EXPECT_EQ(SystemText(c.code, 0), c.text) << c.code;
    }
}

TEST(FormatMessage, FailsForUnknownCodesAndLanguages) {
    LPWSTR text = reinterpret_cast<LPWSTR>(0x1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x2FFFF, 0,
                             reinterpret_cast<LPWSTR>(&text), 0, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    SetLastError(0xdeadbeef);
    // The code is known but its text is asked for in German (0x407). That is reported with another
    // error than an unknown code, and the helper turns the failure into an empty text.
    EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED, 0x407), L"");
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
}

TEST(FormatMessage, CopiesIntoACallerBufferOnlyWhenItFits) {
    WCHAR buffer[20];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    SetLastError(0xdeadbeef);
    // This text has 44 characters and does not fit. Nothing is copied, not even a cut part, so the
    // first '#' must still be there.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, buffer, 20, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[0], L'#');
    // The 17 visible characters, "\r\n" and the terminator fill the 20 places exactly. The result,
    // 19, leaves out the terminator.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 20, nullptr), 19u);
    EXPECT_STREQ(buffer, L"Access is denied.\r\n");
}

// Every code the device's error header defines has a text.
TEST(FormatMessage, HasATextForEveryCodeInTheErrorHeader) {
    std::ifstream header(ombrix::test::SourceDir() + "/platform/include/ce/winerror.h");
    ASSERT_TRUE(header);
    // The first pattern takes plain decimal codes ending in L, the second takes hexadecimal values
    // cast to HRESULT. In both, group 1 is the name and group 2 the number; lines of another shape
    // are passed over.
    const std::string win32 = R"(^#define\s+(\w+)\s+(\d+)L\s*$)";
    const std::string hresult = R"(^#define\s+(\w+)\s+\(\(HRESULT\)(0x[0-9A-Fa-f]+)L\)\s*$)";
    int checked = 0;
    for (std::string line; std::getline(header, line);) {
        std::vector<std::string> m = ombrix::test::MatchText(line, win32);
        if (m.empty()) m = ombrix::test::MatchText(line, hresult);
        if (m.empty()) continue;
        // These constants are building blocks of an HRESULT, not codes that have a text.
        if (m[1].starts_with("SEVERITY_") || m[1].starts_with("FACILITY_")) continue;
        // Base 0 lets one call read both the decimal and the 0x form. The unsigned conversion is
        // needed for HRESULTs with the top bit set.
        const DWORD code = static_cast<DWORD>(std::stoul(m[2], nullptr, 0));
        const std::wstring text = SystemText(code);
        EXPECT_FALSE(text.empty()) << m[1];
        EXPECT_TRUE(text.ends_with(L"\r\n")) << m[1];
        ++checked;
    }
    // Guards against passing with nothing checked, for instance if the header's layout no longer
    // matched the patterns.
    EXPECT_GT(checked, 50);
}
