// A Connection Manager connection for one fetch or resolution, with the
// WinInet access type and proxy it needs.
#pragma once
#include <ce/windef.h>

#include "diag/alloc_retry.h"

struct CmConnection {
    CmConnection() = default;
    // Frees the proxy name, then releases the connection (kept cached).
    ~CmConnection();
    CmConnection(const CmConnection&) = delete;
    CmConnection& operator=(const CmConnection&) = delete;
    void Release();

    HANDLE handle = nullptr;
    HeapPtr<wchar_t> proxy;  // null for a direct connection
    DWORD accessType = 0;
};

// Maps http://server+path to a network, brings a connection up and asks it
// for an HTTP proxy. False after the failure was logged; `traceEstablishing`
// adds the "Establishing..." line of the page fetch.
bool OpenCmConnection(const wchar_t* server, const wchar_t* path, bool traceEstablishing, CmConnection* connection);
