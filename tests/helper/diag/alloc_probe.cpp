// Asks AllocRetry for one block and says so when it got it; the test makes
// the heap fail through the seam's environment form.
#include <cstdio>

#include "diag/alloc_retry.h"

int main() {
    void* block = AllocRetry(64);
    std::puts("allocated");
    FreeBlock(block);
    return 0;
}
