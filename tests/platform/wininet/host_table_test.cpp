#include <ce_internal/hosts.h>
#include <gtest/gtest.h>

#include "temp_device.h"

using ombrix::test::TempDevice;

TEST(HostTable, SendsListedNamesToTheirAddressAndPort) {
    TempDevice device;
    device.writeFile("\\Windows\\hosts",
                     "# the demo's sites\n"
                     "127.0.0.1:8080 video.example www.video.example  # trailing comment\n"
                     "127.0.0.2 plain.example\n"
                     "[::1]:8081 six.example\n"
                     "::1 sixplain.example\n"
                     "127.0.0.1:99999 badport.example\n"
                     "127.0.0.1:80x alsobad.example\n");
    struct Case {
        const char* host;
        bool listed;
        const char* address;
        int port;
    } cases[] = {
        {"video.example", true, "127.0.0.1", 8080},
        {"WWW.Video.Example", true, "127.0.0.1", 8080},
        {"plain.example", true, "127.0.0.2", 80},
        {"six.example", true, "::1", 8081},
        {"sixplain.example", true, "::1", 80},
        {"badport.example", false, "", 0},
        {"alsobad.example", false, "", 0},
        {"comment", false, "", 0},
        {"other.example", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        auto target = ce::LookupHostTable(c.host);
        ASSERT_EQ(target.has_value(), c.listed);
        if (!c.listed) continue;
        EXPECT_EQ(target->address, c.address);
        EXPECT_EQ(target->port, c.port);
    }
}

TEST(HostTable, NoTableListsNothing) {
    TempDevice device;
    EXPECT_FALSE(ce::LookupHostTable("video.example").has_value());
}
