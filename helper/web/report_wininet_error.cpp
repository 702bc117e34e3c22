// The log line and box for a WinInet request that ended with an error.
#include "web/report_wininet_error.h"

#include "diag/diag_log.h"
#include "diag/show_message.h"
#include "web/timeout_box.h"
#include "web/wininet_error_table.h"

// Looks the error up in the table, logs the outcome and then shows exactly one box.
void ReportWinInetError(DWORD error, const wchar_t* server, const wchar_t* path) {
    // Code 0 and this text stay in place when no row matches.
    DWORD code = 0;
    const wchar_t* reason = L"Unknown error";
    if (error != 0) {
        for (const WinInetErrorRow& row : WinInetErrorTable) {
            if (row.error == error) {
                code = row.error;
                reason = row.reason;
                break;
            }
        }
    }
    LogError("WinInet error:\n   Code (%d)\n   %S\n%s\n\n%S\n%S", static_cast<int>(code), reason, SeparatorLine, server,
             path);
    // Comes after the log line, so a time-out is logged with its reason as well.
    if (error == 12002) {
        ShowTimeoutBox(server);
        return;
    }
    ShowMessage("WinInet error:\n   Code (%d)\n   %S\n%s\n\n%S\n%S", static_cast<int>(code), reason, SeparatorLine,
                server, path);
}
