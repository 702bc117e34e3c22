// The device's one reader of http addresses: where each address goes, what
// is sent, and what is refused.
#include <gtest/gtest.h>

#include <ce_internal/http_address.h>

namespace {

struct Case {
    const char* address;
    const char* host;  // nullptr: refused
    int port;
    const char* target;
    const char* text;  // as sent and logged
};

TEST(HttpAddress, EachAddressGoesToItsServer) {
    const Case cases[] = {
        {"http://site.test/a/b?c=1#top", "site.test", 80, "/a/b?c=1", "http://site.test/a/b?c=1"},
        {"HTTP://Site.Test:8080", "Site.Test", 8080, "/", "http://Site.Test:8080/"},
        {"http://site.test?q=1", "site.test", 80, "/?q=1", "http://site.test/?q=1"},
        {"http://[::1]:8080/x", "::1", 8080, "/x", "http://[::1]:8080/x"},
        {"http://[::1]/", "::1", 80, "/", "http://[::1]/"},
        {"http://127.0.0.1:1/", "127.0.0.1", 1, "/", "http://127.0.0.1:1/"},
        // User info never names the server and is dropped from what is sent and shown.
        {"http://user:pass@host.test/path", "host.test", 80, "/path", "http://host.test/path"},
        {"http://user@host.test:81/", "host.test", 81, "/", "http://host.test:81/"},
        {"http://us@r:p@ss@host.test/", "host.test", 80, "/", "http://host.test/"},
        {"http://user:pass@[::1]:9/", "::1", 9, "/", "http://[::1]:9/"},
        {"http://host.test/p@th", "host.test", 80, "/p@th", "http://host.test/p@th"},
        // Refused.
        {"https://site.test/", nullptr, 0, nullptr, nullptr},
        {"ftp://site.test/", nullptr, 0, nullptr, nullptr},
        {"http://", nullptr, 0, nullptr, nullptr},
        {"http:///path", nullptr, 0, nullptr, nullptr},
        {"http://user:pass@/path", nullptr, 0, nullptr, nullptr},
        {"http://site.test:0/", nullptr, 0, nullptr, nullptr},
        {"http://site.test:65536/", nullptr, 0, nullptr, nullptr},
        {"http://site.test:/", nullptr, 0, nullptr, nullptr},
        {"http://site.test:8o/", nullptr, 0, nullptr, nullptr},
        {"http://[::1/", nullptr, 0, nullptr, nullptr},
        {"http://[::1]x/", nullptr, 0, nullptr, nullptr},
        {"http://[site.test]/", nullptr, 0, nullptr, nullptr},
        {"http://si te.test/", nullptr, 0, nullptr, nullptr},
        {"http://site.test\r\nHost: x/", nullptr, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto parsed = ce::ParseHttpAddress(c.address);
        if (!c.host) {
            EXPECT_FALSE(parsed) << parsed->host;
            continue;
        }
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->target, c.target);
        EXPECT_EQ(ce::HttpAddressText(*parsed), c.text);
        EXPECT_EQ(parsed->hadUserInfo, std::string(c.address).find('@') < std::string(c.address).find_first_of("/?", 7));
    }
}

}  // namespace
