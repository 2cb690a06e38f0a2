/*
 * Default produced-bytes and string writes for IBinaryFileW, both built on the virtual write.
 */
#include "kovfs/IBinaryFile.h"

#include <limits>
#include <memory>

#include "ko/Exception.h"

namespace io {

std::uint64_t IBinaryFileW::write_produced(const ByteProducer& producer) {
    const std::uint64_t n = producer.size();
    // A producer of zero size writes nothing, and make is never called.
    if (n == 0) return 0;
    ko::allocator<char> allocator;
    const auto release = [&allocator, n](char* p) { allocator.deallocate(p, n); };
    // The buffer goes back to the allocator even if make or write throws.
    const std::unique_ptr<char, decltype(release)> buffer(allocator.allocate(n), release);
    producer.make(buffer.get(), 0, producer.units);
    return write(buffer.get(), n);
}

std::uint64_t IBinaryFileW::write_string(const ko::string& s) {
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) KO_THROW("String is too long to be written.");
    // The prefix is the byte count: "abc" writes 3, then the three bytes, and returns 3.
    write_u32(s.size());
    return write(s.data(), s.size());
}

}  // namespace io
