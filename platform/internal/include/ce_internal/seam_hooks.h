// What the platform's own functions ask of the test seams. Every platform
// call that a test may make fail starts with CE_SEAM_CHECK.
#pragma once
#include <ce/windef.h>
#include <ce_testing/seams.h>

extern "C" {
// True when this call of `call` is to fail; *error then holds the last error to set.
CE_EXPORT BOOL CeSeamShouldFail(const char* call, DWORD* error);
// A finite wait of `ms` milliseconds, scaled (INFINITE stays INFINITE).
CE_EXPORT DWORD CeSeamScaleWait(DWORD ms);
// The answerer of the network in memory, or null; *context gets its context.
CE_EXPORT CeSeamHttpAnswerer CeSeamHttpAnswererOf(void** context);
}
