// Turning a classified video link into a load request that runs on a worker
// thread of its own, and handing it to the resolver of its site.
#pragma once
#include "base/load_request.h"
#include "browser/popup_menu.h"
#include "sites/classify_link.h"

#include <ce/windows.h>

#include <atomic>

// The cursor that was up when the latest worker put up the wait cursor.
extern std::atomic<HCURSOR> savedCursor;

// Asks the user and starts the load of `link` (at most LinkCapacity - 1
// characters). Returns 0 when the browser shall navigate to the link itself,
// nonzero when its navigation is to be cancelled. For "Save video" returns
// only once `result` (ResultCapacity characters) is final.
BOOL StartLoad(SiteKind kind, LPCWSTR link, WCHAR* result);

// Thread procedure of a load request (a LoadRequest from the process heap, freed here).
DWORD WINAPI LoadWorker(LPVOID request);

// Stops a running player, re-reads the logging setting and runs the resolver of `kind`.
void LoadVideo(SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice);
