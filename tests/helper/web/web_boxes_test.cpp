// The status and error tables and the boxes built from them, against the
// texts they must show.
#include <gtest/gtest.h>

#include <string>

#include "web/http_status_table.h"
#include "web/report_http_status.h"
#include "web/report_wininet_error.h"
#include "web/wininet_error_table.h"
#include "web_test_env.h"

using namespace ombrix::test;

namespace {

std::string Narrow(const wchar_t* text) { return std::string(text, text + std::wcslen(text)); }

}  // namespace

TEST(WebTables, HoldTheirRowsInOrder) {
    std::string statuses;
    for (const HttpStatusRow& row : HttpStatusTable) statuses += std::string(row.code) + "=" + Narrow(row.reason) + ";";
    EXPECT_EQ(statuses,
              "000=Unknown error;101=Switching Protocols;102=Processing;201=Created;202=Accepted;"
              "203=Non-Auth Information;204=No Content;205=Reset Content;206=Partial Content;207=Multi-Status;"
              "300=Multiple Choices;304=Not Modified;305=Use Proxy;306=Switch Proxy;400=Bad Request;"
              "401=Unauthorized;402=Payment Required;403=Forbidden;404=Page Not Found;405=Method Not Allowed;"
              "406=Not Acceptable;407=Proxy Auth Required;408=Request Timeout;409=Conflict;410=Gone;"
              "411=Length Required;412=Precondition Failed;413=Request Entity Too Large;414=Request-URI Too Long;"
              "415=Unsupported Media Type;416=Requested Range Not Satisfiable;417=Expectation Failed;"
              "422=Unprocessable Entity;423=Locked;424=Failed Dependency;425=Unordered Collection;"
              "426=Upgrade Required;449=Retry With;500=Internal Server Error;501=Not Implemented;502=Bad Gateway;"
              "503=Temporarily Unavailable;504=Gateway Timeout;505=HTTP Version Not Supported;"
              "506=Variant Also Negotiates;507=Insufficient Storage;509=Bandwidth Limit Exceeded;510=Not Extended;");
    std::string errors;
    for (const WinInetErrorRow& row : WinInetErrorTable) errors += std::to_string(row.error) + "=" + Narrow(row.reason) + ";";
    EXPECT_EQ(errors,
              "12001=Out of handles;12002=Timeout;12003=Extended error;12004=Internal error;12005=Invalid url;"
              "12006=Unrecognized scheme;12007=Name not resolved;12008=Protocol not found;12009=Invalid option;"
              "12010=Bad option length;12011=Option not settable;12012=Shutdown;12013=Incorrect user name;"
              "12014=Incorrect password;12015=Login failure;12016=Invalid operation;12017=Operation cancelled;"
              "12018=Incorrect handle type;12019=Incorrect handle state;12020=Not proxy request;"
              "12021=Registry value not found;12022=Bad registry parameter;12023=No direct access;"
              "12024=No context;12025=No callback;12026=Request pending;12027=Incorrect format;"
              "12028=Item not found;12029=Cannot connect;12030=Connection aborted;12031=Connection reset;"
              "12032=Force retry;12033=Invalid proxy request;12036=Handle exists;12037=Sec cert date invalid;"
              "12038=Sec cert cn invalid;12039=Http to https on redir;12040=Https to http on redir;"
              "12041=Mixed security;12042=Chg post is non secure;12043=Post is non secure;");
}

TEST(WebBoxes, HttpStatusBoxNamesTheStatusOrTimesOut) {
    struct Case {
        const char* status;
        std::string box;
    } cases[] = {
        {"404", "Server response:\n   HTTP (404)\n   Page Not Found\n____________________\n\nk.test\n/x?y"},
        {"304", "Server response:\n   HTTP (304)\n   Not Modified\n____________________\n\nk.test\n/x?y"},
        {"504", TimeoutBox("k.test")},
        {"418", "Server response:\n   HTTP (000)\n   Unknown error\n____________________\n\nk.test\n/x?y"},
        {"", "Server response:\n   HTTP (000)\n   Unknown error\n____________________\n\nk.test\n/x?y"},
        {"4040", "Server response:\n   HTTP (000)\n   Unknown error\n____________________\n\nk.test\n/x?y"},
        {nullptr, "Server response:\n   HTTP (000)\n   Unknown error\n____________________\n\nk.test\n/x?y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status ? c.status : "null");
        WebTestEnv env;
        ReportHttpStatus(c.status, L"k.test", L"/x?y");
        EXPECT_EQ(env.Boxes(), std::vector<std::string>{c.box});
    }
}

TEST(WebBoxes, WinInetErrorIsLoggedAndShownOrTimesOut) {
    struct Case {
        DWORD error;
        std::string text;  // logged, and shown unless the error is a time-out
        bool timeout;
    } cases[] = {
        {12029, "WinInet error:\n   Code (12029)\n   Cannot connect\n____________________\n\nk.test\n/p", false},
        {12002, "WinInet error:\n   Code (12002)\n   Timeout\n____________________\n\nk.test\n/p", true},
        {12034, "WinInet error:\n   Code (0)\n   Unknown error\n____________________\n\nk.test\n/p", false},
        {0, "WinInet error:\n   Code (0)\n   Unknown error\n____________________\n\nk.test\n/p", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        WebTestEnv env;
        ReportWinInetError(c.error, L"k.test", L"/p");
        EXPECT_TRUE(env.Logged(" - " + c.text + "\r\n")) << env.Log();
        EXPECT_EQ(env.Boxes(), std::vector<std::string>{c.timeout ? TimeoutBox("k.test") : c.text});
    }
}
