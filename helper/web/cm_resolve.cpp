// Redirect resolution behind the Connection Manager.
#include "web/cm_resolve.h"

#include "diag/diag_log.h"
#include "web/cm_connection.h"
#include "web/resolve_url.h"

// Runs ResolveURL while a Connection Manager connection is held and passes its two result texts to
// the caller. The second overload calls the first and wraps those texts in owning pointers.
int CMResolve(const wchar_t* server, const wchar_t* path, wchar_t** finalServer, wchar_t** finalPath) {
    LogTrace("CM Resolve: server = %S, url = <%S>", server, path);
    CmConnection connection;
    if (!OpenCmConnection(server, path, false, &connection)) return 0;
    int result = ResolveURL(server, path, connection.accessType, connection.proxy.get(), finalServer, finalPath);
    connection.Release();
    // The slots are read only after a success, since a caller may pass them in unset.
    const bool found = result != 0;
    LogTrace("CM Resolve returns: server = %S, url = <%S>", found && *finalServer ? *finalServer : L"NULL",
             found && *finalPath ? *finalPath : L"NULL");
    return result;
}

ResolvedLink CMResolve(const wchar_t* server, const wchar_t* path) {
    wchar_t* finalServer = nullptr;
    wchar_t* finalPath = nullptr;
    if (!CMResolve(server, path, &finalServer, &finalPath)) return {};
    // From here the HeapPtr members free both texts.
    return {HeapPtr<wchar_t>(finalServer), HeapPtr<wchar_t>(finalPath)};
}
