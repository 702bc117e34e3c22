// Page fetch behind the Connection Manager; without a path, connect only.
#include "web/cm_getscan.h"

#include "diag/diag_log.h"
#include "web/cm_connection.h"
#include "web/getscan.h"

// Wraps one Getscan call in a connection's lifetime, handing on the access type and proxy that
// were found; a null path maps "/" instead and skips the fetch.
char* CMGetscan(const wchar_t* server, const wchar_t* path, const char* prefixList, const char* postfixList) {
    if (path) {
        LogTrace("CM getscan: server = %S, url = <%S>, %s, %s", server, path, prefixList ? prefixList : "NULL",
                 postfixList ? postfixList : "NULL");
    } else {
        LogTrace("CM connect: server = %S", server);
    }
    CmConnection connection;
    if (!OpenCmConnection(server, path ? path : L"/", true, &connection)) return nullptr;
    char* result = nullptr;
    // Getscan gets a plain pointer to the proxy name, which Release frees, so the fetch has to
    // come first.
    if (path) result = Getscan(server, path, connection.accessType, connection.proxy.get(), prefixList, postfixList);
    connection.Release();
    return result;
}
