// RootNode::save: the writer of the version checks the whole model and
// produces the file's bytes (FileBytes: blocks in memory, and the large
// vertex streams and index lists made from the model a piece at a time as
// they are written); the bytes then replace the file at the path whole or
// not at all (kovfs::AtomicRewrite). A refused or failed save leaves an
// existing file as it was.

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
    const bool written = bytes.writeTo([&file](const void* data, std::uint64_t n) {
        return VFS_write(file.file(), data, n) == n;
    });
    if (!written) fail("Can't write ", path);
    if (!file.commit()) fail("Can't write ", path);
}

}  // namespace model
