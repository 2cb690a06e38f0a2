// libFuzzer target: the zip directory reader and entry loads.
#include "kovfs/fuzz/FuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    volatile std::uint64_t sink = kovfs_fuzz::zip_input(data, size);
    (void)sink;
    return 0;
}
