// What the kernel itself asks of the test seams beyond the shared hooks.
#pragma once

namespace ce::kernel {

// The current wait scale (1 unless a test or OMBRIX_WAIT_SCALE changed it);
// children started by CreateProcessW inherit it.
double WaitScale();

}  // namespace ce::kernel
