// The Connection Manager of an always-connected host: mapping, connecting,
// the proxy extension from the device's setting, releasing, and seams.
#include <ce/connmgr.h>
#include <ce/connmgr_proxy.h>
#include <ce/winbase.h>
#include <ce/winreg.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "temp_device.h"

using ombrix::test::TempDevice;

namespace {

// cbSize tells the callee the size of the structure, and CONNMGR_PARAM_GUIDDESTNET marks
// guidDestNet as a field to be used. That field starts zeroed, and callers may let ConnMgrMapURL
// fill it.
CONNMGR_CONNECTIONINFO InternetRequest() {
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof(info);
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    return info;
}

// Clears the record first, so whatever it holds afterwards came from this call. The result is
// returned unchecked because several tests expect a failure.
HRESULT AskProxy(HANDLE connection, PROXY_CONFIG* config) {
    std::memset(config, 0, sizeof(*config));
    return ConnMgrProviderMessage(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                  reinterpret_cast<PBYTE>(config), sizeof(*config));
}

// Stores the proxy as text with its size in bytes, terminator included: the 14 characters used
// below take 15 * sizeof(wchar_t). A failing ASSERT returns from this helper only, and the test
// goes on.
void ConfigureProxy(const wchar_t* value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Comm\\ConnMgr\\Proxy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"HttpProxy", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                             static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace

TEST(ConnMgr, ConnectsAtOnceWithoutProxyAndReleases) {
    TempDevice device;
    // No proxy is configured in this test, which is what the E_NOINTERFACE below depends on.
    CONNMGR_CONNECTIONINFO info = InternetRequest();
    DWORD index = 7;
    // The mapped network id is written straight into the request, so the connection call that
    // follows uses it.
    ASSERT_EQ(ConnMgrMapURL(L"http://site.test/", &info.guidDestNet, &index), S_OK);
    EXPECT_EQ(std::memcmp(&info.guidDestNet, &IID_DestNetInternet, sizeof(GUID)), 0);

    HANDLE connection = nullptr;
    DWORD status = 0;
    // The 45000 is a limit in milliseconds; the host counts as connected, so no waiting is
    // expected.
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 45000, &status), S_OK);
    EXPECT_NE(connection, nullptr);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));

    PROXY_CONFIG config;
    // A missing proxy is reported as a missing extension, not as success with an empty name.
    EXPECT_EQ(AskProxy(connection, &config), E_NOINTERFACE);
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 1), S_OK);
    // The first release ends the handle's life: a second release and a later query both have to be
    // refused.
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 1), E_HANDLE);
    EXPECT_EQ(AskProxy(connection, &config), E_HANDLE);
}

TEST(ConnMgr, TheProxyExtensionNamesTheConfiguredProxy) {
    TempDevice device;
    ConfigureProxy(L"127.0.0.1:3128");
    CONNMGR_CONNECTIONINFO info = InternetRequest();
    HANDLE connection = nullptr;
    DWORD status = 0;
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 45000, &status), S_OK);
    PROXY_CONFIG config;
    // The same query now succeeds, because the setting was written before the connection was made.
    ASSERT_EQ(AskProxy(connection, &config), S_OK);
    EXPECT_EQ(std::wstring(config.szProxyServer), L"127.0.0.1:3128");
    EXPECT_EQ(config.dwType, static_cast<DWORD>(CONNMGR_FLAG_PROXY_HTTP));
    // A record too small for the answer is refused, never overrun.
    EXPECT_EQ(ConnMgrProviderMessage(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                     reinterpret_cast<PBYTE>(&config), sizeof(config) - 1),
              E_INVALIDARG);
    ConnMgrReleaseConnection(connection, 1);
}

TEST(ConnMgr, EveryCallCanBeMadeToFail) {
    TempDevice device;
    // Holds the call to break, the error put into it and the result it should return. A plain
    // error code is wrapped, so 8 becomes 0x80070008, while E_FAIL is already an HRESULT and stays
    // as it is.
    struct Case {
        const char* call;
        DWORD error;
        HRESULT expected;
    } cases[] = {
        {"ConnMgrMapURL", ERROR_NOT_ENOUGH_MEMORY, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)},
        {"ConnMgrEstablishConnectionSync", ERROR_TIMEOUT, HRESULT_FROM_WIN32(ERROR_TIMEOUT)},
        {"ConnMgrProviderMessage", static_cast<DWORD>(E_FAIL), E_FAIL},
        {"ConnMgrReleaseConnection", ERROR_INVALID_HANDLE, HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Drops failures armed for an earlier row, so that one call alone is set to fail.
        CeSeamReset();
        CeSeamFail(c.call, c.error, 0, 1);
        CONNMGR_CONNECTIONINFO info = InternetRequest();
        DWORD index = 0;
        // All rows run the same sequence and do not stop at the first failure. After a failed
        // mapping the connection is still attempted.
        HRESULT mapped = ConnMgrMapURL(L"http://site.test/", &info.guidDestNet, &index);
        HANDLE connection = nullptr;
        DWORD status = 0;
        HRESULT established = ConnMgrEstablishConnectionSync(&info, &connection, 45000, &status);
        PROXY_CONFIG config;
        // Without a connection the last two calls are skipped. Their S_OK is a filler that the
        // choice below does not reach, since the failed connection is picked first.
        HRESULT asked = connection ? AskProxy(connection, &config) : S_OK;
        HRESULT released = connection ? ConnMgrReleaseConnection(connection, 1) : S_OK;
        // Picks the first unexpected result in call order. E_NOINTERFACE is the normal answer
        // without a proxy, so it is passed over. In the release row the first two succeed, the
        // query gives E_NOINTERFACE, and `released` is chosen.
        HRESULT failed = FAILED(mapped) ? mapped
                         : FAILED(established) ? established
                         : asked != E_NOINTERFACE ? asked
                                                  : released;
        EXPECT_EQ(failed, c.expected);
        // The last error holds the plain code. It is read after the whole sequence, so the later
        // calls must not overwrite it.
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A connection that does not come up reports its status.
    CeSeamReset();
    // For this name the injected number is a connection status, not an error code.
    CeSeamFail("ConnMgrConnectionStatus", CONNMGR_STATUS_WAITINGCONNECTION, 0, 1);
    CONNMGR_CONNECTIONINFO info = InternetRequest();
    HANDLE connection = nullptr;
    DWORD status = 0;
    // The call still succeeds and hands out a connection that needs releasing; only the status
    // says that it is not up.
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 45000, &status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_WAITINGCONNECTION));
    ConnMgrReleaseConnection(connection, 1);
}
