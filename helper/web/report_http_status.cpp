// The box for an HTTP status that ends a redirect resolution.
#include "web/report_http_status.h"

#include <cstring>

#include "diag/show_message.h"
#include "web/http_status_table.h"
#include "web/timeout_box.h"

// Finds the row whose code equals a three-character status text, keeps row 0 for anything else,
// and shows its reason in a box.
void ReportHttpStatus(const char* statusText, const wchar_t* server, const wchar_t* path) {
    const HttpStatusRow* found = &HttpStatusTable[0];
    if (statusText && std::strlen(statusText) == 3) {
        for (const HttpStatusRow& row : HttpStatusTable) {
            if (std::strncmp(row.code, statusText, 3) == 0) {
                found = &row;
                break;
            }
        }
    }
    // Tested on the row found, so 504 ends in the time-out box, which names the server but not the
    // path.
    if (std::strcmp(found->code, "504") == 0) {
        ShowTimeoutBox(server);
        return;
    }
    ShowMessage("Server response:\n   HTTP (%s)\n   %S\n%s\n\n%S\n%S", found->code, found->reason, SeparatorLine, server,
                path);
}
