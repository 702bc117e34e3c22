#include "diag/alloc_retry.h"

#include <ce/windows.h>

#include "diag/diag_log.h"

namespace {
constexpr int kAttempts = 11;
constexpr DWORD kPauseMs = 1000;
}  // namespace

// Every text that crosses a function boundary comes from here, so no caller
// has to handle a null block: memory that cannot be had ends the process.
void* AllocRetry(size_t size) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (void* block = HeapAlloc(GetProcessHeap(), 0, size)) return block;
        Sleep(kPauseMs);
    }
    LogError("ERROR - Failed to allocate memory");
    ExitProcess(1);
}

// The matching release for AllocRetry's blocks.
void FreeBlock(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
