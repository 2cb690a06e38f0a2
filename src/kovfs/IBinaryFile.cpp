#include "kovfs/IBinaryFile.h"

#include <limits>

#include "ko/Exception.h"

namespace io {

std::uint64_t IBinaryFileW::write_string(const ko::string& s) {
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) KO_THROW("String is too long to be written.");
    write_u32(s.size());
    return write(s.data(), s.size());
}

}  // namespace io
