#pragma once
// The writer of one model file generation. A writer serves one save: it
// produces the whole file in memory, and the save puts the bytes on disk.

#include <cstdint>

#include "ko/Allocator.h"
#include "model/io/FileBytes.h"

namespace model {

class RootNode;

class IClassWriter {
public:
    virtual ~IClassWriter() = default;
    // Produces the whole file; on return out holds exactly the file's bytes
    // (its previous content is replaced). On an exception out is untouched.
    virtual void write(const RootNode& root, ko::vector<char>& out) = 0;
    // The same file as blocks (FileBytes::writeTo puts them out in order);
    // out's previous content is replaced, and it is untouched on an
    // exception. Blocks may be made from the model's geometry only when they
    // are put out: use them before the model changes. By default the vector
    // of write becomes the only block.
    virtual void writeBytes(const RootNode& root, FileBytes& out);
    // The generation written (10 or 20).
    virtual std::uint16_t getVersion() const = 0;
};

}  // namespace model
