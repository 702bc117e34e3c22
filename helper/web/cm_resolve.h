// Redirect resolution behind the Connection Manager.
#pragma once
#include "diag/alloc_retry.h"

// Brings a connection up and runs ResolveURL; 1 with two new heap texts in
// the slots, or 0.
int CMResolve(const wchar_t* server, const wchar_t* path, wchar_t** finalServer, wchar_t** finalPath);

// Where a resolved address ends: its final server and path, owned.
struct ResolvedLink {
    HeapPtr<wchar_t> server;
    HeapPtr<wchar_t> path;
    explicit operator bool() const { return server && path; }
};

// CMResolve with owned results: both texts, or an empty ResolvedLink.
ResolvedLink CMResolve(const wchar_t* server, const wchar_t* path);
