// The string helpers through tables of their cases.
#include "sites/url_helpers.h"
#include "sites/classify_link.h"

#include "diag/alloc_retry.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlUnescapeTest, DecodesOnlyTheKnownEscapes) {
    struct Case {
        const char* escaped;
        const char* plain;
    } const cases[] = {
        {"a%26b%2Fc%3Ad%3De%3Ff\\/g", "a&b/c:d=e?f/g"},
        {"http%3A%2F%2Fh%2Fv.flv%3Fa%3D1%26b%3D2", "http://h/v.flv?a=1&b=2"},
        {"%2f%3a%3d%20%41", "%2f%3a%3d%20%41"},
        {"x\\%2Fy", "x/y"},
        {"a\x7F" "b", "ab"},
        {"%26%26", "&&"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        std::string text = c.escaped;
        HeapPtr<char> plain(UrlUnescape(text.data()));
        EXPECT_STREQ(plain.get(), c.plain);
    }
}

TEST(FindAfterTest, PositionBehindTheMarkers) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
        const char* rest;  // null: not found
    } const cases[] = {
        {"abXcdYef", "X", "Y", "ef"},
        {"abXcd", "X", nullptr, "cd"},
        {"abX", "X", nullptr, ""},
        {"Y..X..", "X", "Y", nullptr},
        {"abc", "X", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* found = FindAfter(c.text, c.first, c.second);
        if (!c.rest) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found, c.rest);
        EXPECT_GE(found, c.text);
    }
}

TEST(ExtractBetweenTest, Cases) {
    struct Case {
        const char* text;
        const char* start;
        const char* end;
        int toEnd;
        const char* expected;  // null: no result
    } const cases[] = {
        {"a[b]c", "[", "]", 0, "b"},
        {"a]b[c]", "[", "]", 0, "c"},
        {"a[bc", "[", nullptr, 0, nullptr},
        {"a[bc", "[", nullptr, 1, "bc"},
        {"a[", "[", nullptr, 1, ""},
        {"a[bc", "[", "]", 1, "bc"},
        {"a[bc", "[", "]", 2, nullptr},
        {"abc", nullptr, "c", 0, "ab"},
        {"abc", nullptr, nullptr, 1, "abc"},
        {"abc", "x", "c", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " start " << (c.start ? c.start : "NULL") << " end "
                                        << (c.end ? c.end : "NULL") << " toEnd " << c.toEnd);
        HeapPtr<char> found(ExtractBetween(c.text, c.start, c.end, c.toEnd));
        if (c.expected)
            EXPECT_STREQ(found.get(), c.expected);
        else
            EXPECT_EQ(found.get(), nullptr);
    }
}

TEST(ExtractBetweenTest, ProxiedReadsTildesAsDots) {
    struct Case {
        const char* text;
        const char* start;
        const char* end;
        const char* expected;
    } const cases[] = {
        {"http://www.skweezer.net/s.aspx/-/www~veoh~com/videos/ab~c?x=1", "/videos/", "?", "ab.c"},
        {"http://www.veoh.com/videos/abc12", "/videos/", "?", "abc12"},
        {"www~veoh~com/videos/7", "veoh.com/videos/", nullptr, "7"},
        {"~a~", "x", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string original = c.text;
        HeapPtr<char> found(ExtractBetweenProxied(c.text, c.start, c.end, 1));
        if (c.expected)
            EXPECT_STREQ(found.get(), c.expected);
        else
            EXPECT_EQ(found.get(), nullptr);
        EXPECT_EQ(original, c.text);
    }
}

TEST(IsNumericHostTest, DigitsAndDotsOnly) {
    EXPECT_EQ(IsNumericHost("192.168.0.1"), 1);
    EXPECT_EQ(IsNumericHost(""), 1);
    EXPECT_EQ(IsNumericHost("192.168.0.1:80"), 0);
    EXPECT_EQ(IsNumericHost("10.0.0.a"), 0);
}

TEST(LinkPartsTest, ServerAndPathOfEveryForm) {
    struct Case {
        const char* link;
        const wchar_t* server;  // null: none
        const wchar_t* path;    // null: none
        const char* linkAfter;  // the link once LinkPath has run
    } const cases[] = {
        {"http://www.veoh.com/videos/a?b=1", L"www.veoh.com", L"/videos/a?b=1", nullptr},
        {"http://www.veoh.com", L"www.veoh.com", nullptr, nullptr},
        {"ftp://www.veoh.com/a", nullptr, nullptr, nullptr},
        {"http://mlvb.net/www.youtube.com/watch?v=a~b", L"www.youtube.com", L"/watch?v=a~b", nullptr},
        {"http://www.skweezer.net/s.aspx/-/www~veoh~com/videos/a~b", L"www.veoh.com", L"/videos/a.b",
         "http://www.skweezer.net/s.aspx/-/www~veoh~com/videos/a.b"},
        {"http://www.skweezer.net/s.aspx/-/x~com/?u=mlvb.net/y.com/p", L"y.com", L"/p", nullptr},
        {"http://www.skweezer.net/s.aspx/-/www~tudou~com", L"www.tudou.com", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::string link = c.link;
        HeapPtr<WCHAR> server(LinkServer(link.c_str()));
        HeapPtr<WCHAR> path(LinkPath(link.data()));
        if (c.server)
            EXPECT_STREQ(server.get(), c.server);
        else
            EXPECT_EQ(server.get(), nullptr);
        if (c.path)
            EXPECT_STREQ(path.get(), c.path);
        else
            EXPECT_EQ(path.get(), nullptr);
        EXPECT_EQ(link, c.linkAfter ? c.linkAfter : c.link);
    }
}

TEST(LinkPartsTest, WidePathRoundTripsAndRefusesOverlongLinks) {
    ombrix::test::TempDevice device;
    device.makeDir("\\My Documents");
    HeapPtr<WCHAR> path(LinkPathW(L"http://h.com/v/\u00e9t\u00e9"));
    EXPECT_STREQ(path.get(), L"/v/\u00e9t\u00e9");

    // The longest link, each character of its path four bytes long once narrow.
    const std::wstring head = L"http://h.com/";
    const std::wstring longest = head + std::wstring(LinkCapacity - 1 - head.size(), L'\U0001F600');
    path.reset(LinkPathW(longest.c_str()));
    EXPECT_EQ(path.get() ? std::wstring(path.get()) : L"<none>", longest.substr(head.size() - 1));

    // Longer than any link the classifier passes, and too long once narrow.
    const std::wstring overlong = head + std::wstring(LinkCapacity, L'\U0001F600');
    EXPECT_EQ(LinkPathW(overlong.c_str()), nullptr);
    EXPECT_NE(device.readFile("\\My Documents\\diag.txt").find("ERROR - link of 1413 characters too long to split"),
              std::string::npos);
}

}  // namespace
