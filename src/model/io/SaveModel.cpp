// RootNode::save: the writer of the version produces the whole file in
// memory; the bytes then replace the file at the path whole or not at all
// (kovfs::AtomicRewrite). A refused or failed save leaves an existing file as
// it was.

#include <cstdio>

#include "ko/Exception.h"
#include "kovfs/AtomicRewrite.h"
#include "kovfs/RealPathFS.h"
#include "model/RootNode.h"
#include "model/io/ClassWriterFactory.h"

namespace model {

namespace {

[[noreturn]] void fail(const char* what, const char* path) {
    ko::string message = what;
    message += path;
    KO_THROW(std::move(message));
}

}  // namespace

void RootNode::save(const char* path, std::uint16_t version) {
    if (!path) KO_THROW("Can't save: the path isn't set.");
    const std::unique_ptr<IClassWriter> writer = createClassWriter(version);
    if (!writer) {
        char message[64];
        std::snprintf(message, sizeof message, "Unsupported version %d", static_cast<int>(version));
        KO_THROW(message);
    }
    FileBytes bytes;
    writer->writeBytes(*this, bytes);

    kovfs::AtomicRewrite file;
    if (!file.open(path)) fail("Can't open ", path);
    // The blocks one after the other make the file.
    for (const FileBytes::Block& block : bytes.blocks()) {
        if (VFS_write(file.file(), block.data, block.size) != block.size) fail("Can't write ", path);
    }
    if (!file.commit()) fail("Can't write ", path);
}

}  // namespace model
