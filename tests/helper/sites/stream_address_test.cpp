// The gate for stream addresses, and the save-mode capacity.
#include <ce/windows.h>
#include <gtest/gtest.h>

#include <string>

#include "diag/alloc_retry.h"
#include "player/player_control.h"
#include "sites/resolvers.h"
#include "sites/stream_address.h"
#include "temp_device.h"

namespace {

TEST(StreamAddress, AcceptsOnlyAbsoluteHttpWithoutControlCharacters) {
    ombrix::test::TempDevice device;
    // An empty file is enough, as nothing is started here. The log is read back from the folder
    // that holds it.
    device.writeFile("\\Program Files\\TCPMP\\player.exe", "");
    struct Case {
        const char* address;
        bool accepted;
    } cases[] = {
        {"http://media.example/clip.flv?a=1&b=%20", true},
        {"http://h", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://media.example/clip.flv", false},
        {"HTTP://media.example/clip.flv", false},
        {"/relative/clip.flv", false},
        {"", false},
        {"http://", false},
        {"http:///clip.flv", false},
        {"http://media.example/a.flv\nhttp://other.example/b.flv", false},
        {"http://media.example/a.flv\r", false},
        {"http://media.example/a\tb.flv", false},
        {"http://media.example/a\x7f.flv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(c.accepted, AcceptStreamAddress(c.address));
    }
    // Each refusal is one log line, with its control characters shown escaped.
    const std::string diag = device.readFile("\\Program Files\\TCPMP\\diag.txt");
    EXPECT_NE(std::string::npos, diag.find(" - ERROR - refusing stream address <javascript:alert(1)>\r\n"));
    EXPECT_NE(std::string::npos,
              diag.find("ERROR - refusing stream address <http://media.example/a.flv\\x0Ahttp://other.example/b.flv>"));
    // Two of the fourteen addresses are accepted, which leaves 12 refusals and 12 lines. A line
    // break written unescaped would raise the count.
    size_t lines = 0;
    for (char c : diag)
        lines += c == '\n';
    EXPECT_EQ(12u, lines);
}

// The longest address that fits is 2047 characters, with one more place for the terminator. The
// head has 21 characters, so 2026 letters fill it up exactly.
TEST(StreamAddress, SaveBufferTakesAtMost2047CharactersAndNeverCuts) {
    ombrix::test::TempDevice device;
    device.writeFile("\\Program Files\\TCPMP\\player.exe", "");
    const std::string head = "http://media.example/";
    const std::string fits = head + std::string(2047 - head.size(), 'a');
    WCHAR result[ResultCapacity];
    // An ASSERT, because `result` has no initial value and wcslen must not run over it if nothing
    // was stored.
    ASSERT_TRUE(StoreStreamAddress(result, fits.c_str()));
    EXPECT_EQ(2047u, wcslen(result));

    // One character more, 2048 in all. The buffer still holds the address stored above, so finding
    // it empty proves that a refusal clears it and does not leave old or shortened text behind.
    const std::string tooLong = fits + "b";
    EXPECT_FALSE(StoreStreamAddress(result, tooLong.c_str()));
    EXPECT_STREQ(L"", result);
    EXPECT_NE(std::string::npos, device.readFile("\\Program Files\\TCPMP\\diag.txt").find("ERROR - "));
}

// The scheme is added and the wide parts become narrow text. The path brings its own leading
// slash, so none is put between the two. The caller owns the block and releases it with FreeBlock.
TEST(StreamAddress, JoinsServerAndPath) {
    char* address = JoinStreamAddress(L"v7.cache.example", L"/get_video?video_id=a&t=b");
    EXPECT_STREQ("http://v7.cache.example/get_video?video_id=a&t=b", address);
    FreeBlock(address);
}

}  // namespace
