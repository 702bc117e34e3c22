// Bringing a connection up through the Connection Manager.
#include "web/cm_connection.h"

#include <ce/connmgr.h>
#include <ce/connmgr_proxy.h>
#include <ce/winbase.h>
#include <ce/wininet.h>

#include <cwchar>

#include "diag/diag_log.h"

namespace {

// Turns a server and path into a live Connection Manager connection and works out how WinInet must
// reach the network through it. The address is mapped to a destination network, that network is
// brought up while the caller waits, and its provider is then asked for an HTTP proxy, so each
// step builds on the one before. The outcome is gathered in the caller's CmConnection, whose
// destructor gives it back.
constexpr size_t MappingUrlCapacity = 1400;
constexpr size_t ProxyNameCapacity = 128;
constexpr DWORD ConnectWaitMs = 45000;

}  // namespace

CmConnection::~CmConnection() { Release(); }

// Clearing the handle makes a second call do nothing, so an explicit Release can be followed by
// the destructor's.
void CmConnection::Release() {
    proxy.reset();
    if (handle) ConnMgrReleaseConnection(handle, 1);
    handle = nullptr;
}

bool OpenCmConnection(const wchar_t* server, const wchar_t* path, bool traceEstablishing, CmConnection* connection) {
    CONNMGR_CONNECTIONINFO request{};
    PROXY_CONFIG proxyRecord{};
    request.cbSize = sizeof(request);
    request.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    request.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
    request.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;

    static constexpr wchar_t scheme[] = L"http://";
    // The sum must stay below the capacity to leave room for the terminator: with a 20-character
    // server, 7 + 20 + 1372 = 1399 passes, and one more path character is refused.
    if (std::wcslen(scheme) + std::wcslen(server) + std::wcslen(path) >= MappingUrlCapacity) {
        LogError("ERROR - Mapping URL too long");
        return false;
    }
    wchar_t mappingUrl[MappingUrlCapacity];
    std::swprintf(mappingUrl, MappingUrlCapacity, L"%ls%ls%ls", scheme, server, path);

    DWORD index = 0;
    if (ConnMgrMapURL(mappingUrl, &request.guidDestNet, &index) != 0) {
        LogSystemError("MapURL failed");
        return false;
    }
    if (traceEstablishing) LogTrace("Establishing...");
    DWORD status = 0;
    if (ConnMgrEstablishConnectionSync(&request, &connection->handle, ConnectWaitMs, &status) != 0) {
        connection->handle = nullptr;
        LogSystemError("EstablishConnection failed");
        return false;
    }
    // The call can succeed without reaching the connected status; the handle it gave must then
    // still be released.
    if (status != CONNMGR_STATUS_CONNECTED) {
        LogError("Connection status invalid, %d", static_cast<int>(status));
        connection->Release();
        return false;
    }
    HRESULT answer = ConnMgrProviderMessage(connection->handle, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                            reinterpret_cast<PBYTE>(&proxyRecord), sizeof(proxyRecord));
    if (answer == S_OK) {
        // The search is bounded because a name that fills the whole array has no terminator; its
        // length is then the array's size.
        const wchar_t* end = std::wmemchr(proxyRecord.szProxyServer, L'\0', CMPROXY_PROXYSERVER_LENGTH);
        size_t length = end ? end - proxyRecord.szProxyServer : CMPROXY_PROXYSERVER_LENGTH;
        if (length >= ProxyNameCapacity) {
            connection->Release();
            LogError("ERROR - Proxy name too long");
            return false;
        }
        connection->proxy = AllocArray<wchar_t>(ProxyNameCapacity);
        // At most 127 characters are copied next, so this zero fill supplies the terminator.
        std::wmemset(connection->proxy.get(), L'\0', ProxyNameCapacity);
        std::wmemcpy(connection->proxy.get(), proxyRecord.szProxyServer, length);
        connection->accessType = INTERNET_OPEN_TYPE_PROXY;
    } else if (answer == E_NOINTERFACE) {
        connection->accessType = INTERNET_OPEN_TYPE_DIRECT;
    } else {
        connection->Release();
        LogError("ERROR - Connection provider failed");
        return false;
    }
    LogTrace("Provider found, proxy <%S>", connection->proxy ? connection->proxy.get() : L"none");
    return true;
}
