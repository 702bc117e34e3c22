// The Connection Manager on a host whose network is always up: every
// address maps to the internet, every connection is up at once, and the
// proxy extension answers the device's configured HTTP proxy, if any:
// HKEY_LOCAL_MACHINE\Comm\ConnMgr\Proxy, value "HttpProxy" = "host:port".
#include <ce/connmgr.h>
#include <ce/connmgr_proxy.h>
#include <ce/winbase.h>
#include <ce/winreg.h>
#include <ce_internal/handle_table.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>

#include <cstring>

// {6EC11E5B-3D4E-4FF6-8448-C8FB346E7926}
extern "C" const GUID IID_DestNetInternet = {0x6ec11e5b, 0x3d4e, 0x4ff6, {0x84, 0x48, 0xc8, 0xfb, 0x34, 0x6e, 0x79, 0x26}};
// {AF96B0BD-A481-482C-A094-A8448767A0C0}
extern "C" const GUID IID_ConnPrv_IProxyExtension = {
    0xaf96b0bd, 0xa481, 0x482c, {0xa0, 0x94, 0xa8, 0x44, 0x87, 0x67, 0xa0, 0xc0}};

namespace {

// An established connection: always up, so there is nothing to keep about it.
struct Connection {};
using ConnectionHandles = ce::HandleTable<Connection, 0xC00000>;

ConnectionHandles& Connections() { return ce::ProcessWide<ConnectionHandles>(); }

// Asks the seam whether `call` is to fail; the failure as an HRESULT, with
// the last error set to the seam's error.
bool SeamFails(const char* call, HRESULT* result) {
    DWORD error = 0;
    if (!CeSeamShouldFail(call, &error)) return false;
    SetLastError(error);
    if (error & 0x80000000) {
        *result = static_cast<HRESULT>(error);
    } else {
        *result = error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    return true;
}

bool IsConnection(HANDLE handle) { return Connections().Find(reinterpret_cast<uintptr_t>(handle)).has_value(); }

// The configured HTTP proxy ("host:port") into `proxy`: S_OK, E_NOINTERFACE
// when none is configured, or a failure when the value does not fit.
HRESULT ConfiguredProxy(WCHAR (&proxy)[CMPROXY_PROXYSERVER_LENGTH]) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Comm\\ConnMgr\\Proxy", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return E_NOINTERFACE;
    std::memset(proxy, 0, sizeof(proxy));
    DWORD type = 0;
    DWORD size = sizeof(proxy) - sizeof(WCHAR);
    LONG status = RegQueryValueExW(key, L"HttpProxy", nullptr, &type, reinterpret_cast<LPBYTE>(proxy), &size);
    RegCloseKey(key);
    if (status == ERROR_MORE_DATA) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (status != ERROR_SUCCESS || type != REG_SZ || proxy[0] == 0) return E_NOINTERFACE;
    return S_OK;
}

}  // namespace

extern "C" HRESULT WINAPI ConnMgrMapURL(LPCWSTR pwszURL, GUID* pguid, DWORD* pdwIndex) {
    HRESULT failure;
    if (SeamFails("ConnMgrMapURL", &failure)) return failure;
    if (!pwszURL || !pguid) return E_INVALIDARG;
    *pguid = IID_DestNetInternet;
    if (pdwIndex) *pdwIndex = 0;
    return S_OK;
}

extern "C" HRESULT WINAPI ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* pConnInfo, HANDLE* phConnection,
                                                         DWORD /*dwTimeout*/, DWORD* pdwStatus) {
    HRESULT failure;
    if (SeamFails("ConnMgrEstablishConnectionSync", &failure)) return failure;
    if (!pConnInfo || !phConnection || !pdwStatus || pConnInfo->cbSize != sizeof(CONNMGR_CONNECTIONINFO))
        return E_INVALIDARG;
    *phConnection = reinterpret_cast<HANDLE>(Connections().Add(Connection{}));
    // The seam "ConnMgrConnectionStatus" lets a test report a connection
    // that did not come up: its error is the status given back.
    DWORD status = CONNMGR_STATUS_CONNECTED;
    DWORD forced = 0;
    if (CeSeamShouldFail("ConnMgrConnectionStatus", &forced)) status = forced;
    *pdwStatus = status;
    return S_OK;
}

extern "C" HRESULT WINAPI ConnMgrProviderMessage(HANDLE hConnection, const GUID* pguidProvider, DWORD* /*pdwIndex*/,
                                                 DWORD /*dwMsg1*/, DWORD /*dwMsg2*/, PBYTE pParams,
                                                 ULONG cbParamSize) {
    HRESULT failure;
    if (SeamFails("ConnMgrProviderMessage", &failure)) return failure;
    if (!IsConnection(hConnection)) return E_HANDLE;
    if (!pguidProvider || std::memcmp(pguidProvider, &IID_ConnPrv_IProxyExtension, sizeof(GUID)) != 0) return E_NOINTERFACE;
    if (!pParams || cbParamSize < sizeof(PROXY_CONFIG)) return E_INVALIDARG;
    WCHAR proxy[CMPROXY_PROXYSERVER_LENGTH];
    HRESULT found = ConfiguredProxy(proxy);
    if (found != S_OK) return found;
    auto* config = reinterpret_cast<PROXY_CONFIG*>(pParams);
    config->dwType = CONNMGR_FLAG_PROXY_HTTP;
    config->dwEnable = TRUE;
    std::memcpy(config->szProxyServer, proxy, sizeof(proxy));
    return S_OK;
}

extern "C" HRESULT WINAPI ConnMgrReleaseConnection(HANDLE hConnection, LONG /*lCache*/) {
    HRESULT failure;
    if (SeamFails("ConnMgrReleaseConnection", &failure)) return failure;
    if (!Connections().Take(reinterpret_cast<uintptr_t>(hConnection))) return E_HANDLE;
    return S_OK;
}
