// What the kernel itself asks of the test seams beyond the shared hooks.
#pragma once
#include <cstdint>

namespace ce::kernel {

// The current wait scale (1 unless a test or OMBRIX_WAIT_SCALE changed it);
// children started by CreateProcessW inherit it.
double WaitScale();
// Milliseconds of the tick count: the host's monotonic clock, running
// 1/scale times as fast while waits are scaled.
uint64_t ScaledTicks();

}  // namespace ce::kernel
