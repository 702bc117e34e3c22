// Test seams of the platform. Tests (and only tests) use this to make a
// chosen platform call fail and to shrink finite waits. Child processes
// inherit the same settings through the environment:
//   OMBRIX_SEAM_FAIL="CALL:ERROR:SKIP:COUNT[;...]"   (COUNT -1: every call)
//   OMBRIX_WAIT_SCALE=0.001                           (45 000 ms -> 45 ms)
#pragma once
#include <ce/windef.h>

extern "C" {

// After `skip` calls of `call` that go through, the next `count` calls
// (-1: all of them) fail with last error `error`. Call names are the API
// names: "HeapAlloc", "CreateThread", "CreateFileW", "WriteFile" (reports
// 0 bytes written), "RegOpenKeyExW", "RegQueryValueExW", "CreateWindowExW",
// "CreateToolhelp32Snapshot", "CreateProcessW", "ConnMgrMapURL", ...
CE_EXPORT void CeSeamFail(const char* call, DWORD error, int skip, int count);
// Forgets every failure set up so far and resets the wait scale to 1.
CE_EXPORT void CeSeamReset(void);
// Every finite wait and Sleep lasts `scale` times its requested length.
CE_EXPORT void CeSeamSetWaitScale(double scale);
// How many times `call` has been made since the last reset (calls that
// were made to fail included).
CE_EXPORT int CeSeamCallCount(const char* call);

}  // extern "C"
