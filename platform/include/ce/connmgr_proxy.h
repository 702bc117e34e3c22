// The proxy extension of the Connection Manager: ConnMgrProviderMessage
// with IID_ConnPrv_IProxyExtension fills a PROXY_CONFIG for a connection.
#pragma once
#include "windef.h"

#define CMPROXY_PROXYSERVER_LENGTH 256
#define CMPROXY_USERNAME_LENGTH 32
#define CMPROXY_PASSWORD_LENGTH 32
#define CMPROXY_PROXYOVERRIDE_LENGTH 64
#define CMPROXY_EXTRAINFO_LENGTH 256

typedef struct _PROXY_CONFIG {
    DWORD dwType;    // CONNMGR_FLAG_PROXY_HTTP, ...
    BOOL dwEnable;
    WCHAR szProxyServer[CMPROXY_PROXYSERVER_LENGTH];  // "host:port"
    WCHAR szUsername[CMPROXY_USERNAME_LENGTH];
    WCHAR szPassword[CMPROXY_PASSWORD_LENGTH];
    WCHAR szProxyOverride[CMPROXY_PROXYOVERRIDE_LENGTH];
    WCHAR szExtraInfo[CMPROXY_EXTRAINFO_LENGTH];
} PROXY_CONFIG;

extern "C" {
// {AF96B0BD-A481-482C-A094-A8448767A0C0}
CE_EXPORT extern const GUID IID_ConnPrv_IProxyExtension;
}
