/*
 * Adopts the vector from write as the only block; out is assigned after write returns, so an
 * exception leaves it untouched.
 */
#include "model/io/IClassWriter.h"

#include <utility>

namespace model {

void IClassWriter::writeBytes(const RootNode& root, FileBytes& out) {
    ko::vector<char> bytes;
    write(root, bytes);
    FileBytes file;
    file.adopt(std::move(bytes));
    out = std::move(file);
}

}  // namespace model
