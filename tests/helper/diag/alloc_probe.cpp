// Asks AllocRetry for one block and says so, with the time it took, when it
// got it; the test makes the heap fail through the seam's environment form.
#include <ce/windows.h>

#include <cstdio>

#include "diag/alloc_retry.h"

int main() {
    const DWORD start = GetTickCount();
    void* block = AllocRetry(64);
    std::printf("allocated after %lu ms\n", static_cast<unsigned long>(GetTickCount() - start));
    FreeBlock(block);
    return 0;
}
