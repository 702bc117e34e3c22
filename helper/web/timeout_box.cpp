// The time-out box of the fetch, the redirect resolver and the reports.
#include "web/timeout_box.h"

#include "diag/show_message.h"

void ShowTimeoutBox(const wchar_t* server) {
    ShowMessage("Server timed out:\n%S\n%s\n\nThe server is unavailable, try again later.", server, SeparatorLine);
}
