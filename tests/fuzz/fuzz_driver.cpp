// The libFuzzer entry point of one fuzzer; OMBRIX_FUZZ_ENTRY names its target.
#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ombrix::fuzz::OMBRIX_FUZZ_ENTRY(data, size);
}
