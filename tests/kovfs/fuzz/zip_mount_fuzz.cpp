// libFuzzer target: a zip archive carrying ".metadata.json", mounted through
// the mount manager, its files opened and read.
#include "kovfs/fuzz/FuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    volatile std::uint64_t sink = kovfs_fuzz::zip_mount_input(data, size);
    (void)sink;
    return 0;
}
