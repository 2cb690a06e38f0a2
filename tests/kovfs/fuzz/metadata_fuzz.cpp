// libFuzzer target: the ".metadata.json" reader.
#include "kovfs/fuzz/FuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    volatile std::uint64_t sink = kovfs_fuzz::metadata_input(data, size);
    (void)sink;
    return 0;
}
