// Connection Manager: chooses the network for an address, brings a
// connection up and tells whether it needs a proxy. On this host the
// network is always up; see docs/platform/wininet.md.
#pragma once
#include "windef.h"

// Which fields of CONNMGR_CONNECTIONINFO hold parameters.
#define CONNMGR_PARAM_GUIDDESTNET 0x1
#define CONNMGR_PARAM_MAXCOST 0x2
#define CONNMGR_PARAM_MINRCVBW 0x4
#define CONNMGR_PARAM_MAXCONNLATENCY 0x8

// Proxies a connection request may use.
#define CONNMGR_FLAG_PROXY_HTTP 0x1
#define CONNMGR_FLAG_PROXY_WAP 0x2
#define CONNMGR_FLAG_PROXY_SOCKS4 0x4
#define CONNMGR_FLAG_PROXY_SOCKS5 0x8

#define CONNMGR_PRIORITY_USERINTERACTIVE 0x08000
#define CONNMGR_PRIORITY_HIPRIBKGND 0x0200
#define CONNMGR_PRIORITY_LOWBKGND 0x0008

// Connection statuses.
#define CONNMGR_STATUS_UNKNOWN 0x00
#define CONNMGR_STATUS_CONNECTED 0x10
#define CONNMGR_STATUS_DISCONNECTED 0x20
#define CONNMGR_STATUS_WAITINGCONNECTION 0x40
#define CONNMGR_STATUS_CONNECTIONFAILED 0x21

typedef struct _CONNMGR_CONNECTIONINFO {
    DWORD cbSize;  // sizeof(CONNMGR_CONNECTIONINFO)
    DWORD dwParams;
    DWORD dwFlags;
    DWORD dwPriority;
    BOOL bExclusive;
    BOOL bDisabled;
    GUID guidDestNet;
    HWND hWnd;
    UINT uMsg;
    LPARAM lParam;
    ULONG ulMaxCost;
    ULONG ulMinRcvBw;
    ULONG ulMaxConnLatency;
} CONNMGR_CONNECTIONINFO;

extern "C" {

// The destination network that ConnMgrMapURL gives for every address here.
CE_EXPORT extern const GUID IID_DestNetInternet;

CE_EXPORT HRESULT WINAPI ConnMgrMapURL(LPCWSTR pwszURL, GUID* pguid, DWORD* pdwIndex);
CE_EXPORT HRESULT WINAPI ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* pConnInfo, HANDLE* phConnection,
                                                        DWORD dwTimeout, DWORD* pdwStatus);
CE_EXPORT HRESULT WINAPI ConnMgrProviderMessage(HANDLE hConnection, const GUID* pguidProvider, DWORD* pdwIndex,
                                                DWORD dwMsg1, DWORD dwMsg2, PBYTE pParams, ULONG cbParamSize);
CE_EXPORT HRESULT WINAPI ConnMgrReleaseConnection(HANDLE hConnection, LONG lCache);

}  // extern "C"
