// Test seams of the platform. Tests (and only tests) use this to make a
// chosen platform call fail, to shrink finite waits and to answer HTTP
// requests from memory. Child processes inherit the first two settings
// through the environment:
//   OMBRIX_SEAM_FAIL="CALL:ERROR:SKIP:COUNT[;...]"   (COUNT -1: every call)
//   OMBRIX_WAIT_SCALE=0.001                           (45 000 ms -> 45 ms)
#pragma once
#include <ce/windef.h>

extern "C" {

// After `skip` calls of `call` that go through, the next `count` calls
// (-1: all of them) fail with last error `error`. Call names are the API
// names: "HeapAlloc", "CreateThread", "CreateFileW", "WriteFile" (reports
// 0 bytes written; "ShortWrite" makes a write store half its bytes and
// succeed), "RegOpenKeyExW", "RegQueryValueExW", "CreateWindowExW",
// "CreateToolhelp32Snapshot", "CreateProcessW", "ConnMgrMapURL", ...
// The player's core library calls StringAdd, NodeRegisterClass and
// NodeUnRegisterClass answer the error as their (negative) error number.
CE_EXPORT void CeSeamFail(const char* call, DWORD error, int skip, int count);
// Forgets every failure set up so far, resets the wait scale to 1 and
// takes the network in memory away.
CE_EXPORT void CeSeamReset(void);
// Every finite wait and Sleep lasts `scale` times its requested length, and
// GetTickCount runs 1/scale times as fast, so that time measured around a
// wait agrees with it (a scale of 0 runs it a million times as fast).
CE_EXPORT void CeSeamSetWaitScale(double scale);
// How many times `call` has been made since the last reset (calls that
// were made to fail included).
CE_EXPORT int CeSeamCallCount(const char* call);
// Where the latest call of `call` stands among all calls made since the last
// reset (1 for the first call of any kind), or 0 when it has not been made:
// comparing two answers tells which call came last.
CE_EXPORT int CeSeamLastCall(const char* call);

// The network in memory. While an answerer is set, every HTTP request that
// WinInet sends in this process is answered by it, at once and on the
// calling thread, instead of by a server; WinInet still does the rest
// itself: it splits the header lines, follows redirects (asking the
// answerer again for each hop), copies values out for HttpQueryInfoA and
// hands the body over in the pieces given. Fuzz targets and tests give
// servers' answers this way without sockets or threads.
typedef struct CeSeamHttpAnswer {
    // What the server sends before the body: the status line and the header
    // lines, each ended by "\n" (or "\r\n"), the block ended by an empty
    // line. Without the empty line the response is incomplete.
    const char* head;
    DWORD headLength;
    // The body and the sizes of the pieces it arrives in; what is left after
    // them arrives as one more piece. The first piece comes with the head,
    // each further one once a read has taken everything before it.
    const char* body;
    DWORD bodyLength;
    const DWORD* pieces;
    DWORD pieceCount;
    // 0: the body ends cleanly after its last piece; otherwise the WinInet
    // error that the transfer then fails with (with no head: at once).
    DWORD error;
    // The end comes together with the last piece rather than at the read after it.
    BOOL endWithBody;
} CeSeamHttpAnswer;

// Fills *answer (zeroed beforehand) for a request to `server`:`port` for
// `path` (the request target as it would go on the wire); WinInet copies
// what it points to before the next call.
typedef void (*CeSeamHttpAnswerer)(void* context, const char* server, WORD port, const char* path,
                                   CeSeamHttpAnswer* answer);
// Sets the answerer; null (and a reset) sends requests on the wire again.
CE_EXPORT void CeSeamSetHttpAnswerer(CeSeamHttpAnswerer answerer, void* context);

}  // extern "C"
