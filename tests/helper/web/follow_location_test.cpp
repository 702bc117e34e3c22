// Where each form of a redirect's Location leads from the current address.
#include <gtest/gtest.h>

#include <string>

#include "temp_device.h"
#include "web/follow_location.h"

namespace {

std::string Narrow(const wchar_t* text) { return std::string(text, text + std::wcslen(text)); }

TEST(FollowLocation, EachFormLeadsWhereItShould) {
    struct Case {
        const char* location;
        const char* server;  // the next hop's; "<refused>" when no hop is taken
        const char* path;
    } cases[] = {
        // Written out in full: the host up to ":" or "/", scheme and port unused.
        {"http://k.test/X?Y", "k.test", "/X?Y"},
        {"http://k.test:8080/X", "k.test", "/X"},
        {"https://k.test/X#f", "k.test", "/X#f"},
        {"http://k.test", "<refused>", ""},
        {"HTTPS://k.test/X", "k.test", "/X"},
        // A login before the host is dropped, never taken for the host.
        {"http://user:pass@k.test/X", "k.test", "/X"},
        {"http://user@k.test:81/X", "k.test", "/X"},
        {"http://a@b:c@k.test/X?u=d@e", "k.test", "/X?u=d@e"},
        {"//user:pass@cdn.test/v", "cdn.test", "/v"},
        {"http://k.test/X?u=user:pass@m.test", "k.test", "/X?u=user:pass@m.test"},
        // Other schemes lead nowhere.
        {"javascript:alert(1)", "<refused>", ""},
        {"data:text/html,<p>", "<refused>", ""},
        {"ftp://k.test/X", "<refused>", ""},
        {"file:///etc/passwd", "<refused>", ""},
        {"name:thing", "<refused>", ""},
        // A path from the root as written.
        {"/X/../Y", "site.test", "/X/../Y"},
        {"/go?to=http://k.test/Z", "k.test", "/Z"},
        // Relative paths join the current path's folder.
        {"v/clip.flv", "site.test", "/a/b/v/clip.flv"},
        {"clip.flv?s=1#t", "site.test", "/a/b/clip.flv?s=1"},
        {"./v/./clip.flv", "site.test", "/a/b/v/clip.flv"},
        {"../clip.flv", "site.test", "/a/clip.flv"},
        {"../../../../clip.flv", "site.test", "/clip.flv"},
        {"v/", "site.test", "/a/b/v/"},
        {"..", "site.test", "/a/"},
        {"?s=2", "site.test", "/a/b/get?s=2"},
        {"", "site.test", "/a/b/get?id=1"},
        {"v/clip.flv?from=http://k.test/Z", "site.test", "/a/b/v/clip.flv?from=http://k.test/Z"},
        // Network paths name a new host.
        {"//cdn.test/v/clip.flv", "cdn.test", "/v/clip.flv"},
        {"//cdn.test:81/v/../clip.flv?x", "cdn.test", "/clip.flv?x"},
        {"//cdn.test", "cdn.test", "/"},
        {"//cdn.test?x", "cdn.test", "/?x"},
        {"///clip.flv", "<refused>", ""},
    };
    ombrix::test::TempDevice device;  // the refusals' log lines go there
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        wchar_t server[ResolveServerCapacity] = L"site.test";
        wchar_t path[ResolvePathCapacity] = L"/a/b/get?id=1";
        if (FollowLocation(c.location, server, path)) {
            EXPECT_EQ(Narrow(server), c.server);
            EXPECT_EQ(Narrow(path), c.path);
        } else {
            EXPECT_STREQ("<refused>", c.server);
        }
    }
}

TEST(FollowLocation, TheLoggedFormHasNoLogin) {
    struct Case {
        const char* location;
        const char* logged;
    } cases[] = {
        {"http://user:pass@k.test/X", "http://k.test/X"},
        {"//user:pass@k.test", "//k.test"},
        {"/X?u=user:pass@k.test", "/X?u=user:pass@k.test"},
        {"v@w/clip.flv", "v@w/clip.flv"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithoutUserInfo(c.location), c.logged) << c.location;
}

TEST(FollowLocation, AResultTooLongForTheBuffersIsRefused) {
    ombrix::test::TempDevice device;
    wchar_t server[ResolveServerCapacity] = L"site.test";
    wchar_t path[ResolvePathCapacity] = L"/a/b/get";
    EXPECT_FALSE(FollowLocation(("//" + std::string(256, 'h') + "/x").c_str(), server, path));
    EXPECT_FALSE(FollowLocation(std::string(1395, 'v').c_str(), server, path));  // fits alone, not in "/a/b/"
    EXPECT_EQ(Narrow(server), "site.test");
    EXPECT_EQ(Narrow(path), "/a/b/get");
}

}  // namespace
