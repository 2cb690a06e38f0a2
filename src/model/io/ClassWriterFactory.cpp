#include "model/io/ClassWriterFactory.h"

#include "model/io/kov20/ClassWriter20.h"

// The generation-10 writer is built in its own folder; until it is there,
// version 10 is unsupported like any other.
#if __has_include("model/io/kov10/ClassWriter10.h")
#include "model/io/kov10/ClassWriter10.h"
#define MODEL_HAS_CLASS_WRITER_10 1
#endif

namespace model {

std::unique_ptr<IClassWriter> createClassWriter(std::uint16_t version) {
    switch (version) {
#ifdef MODEL_HAS_CLASS_WRITER_10
        case 10: return std::make_unique<ClassWriter10>();
#endif
        case 20: return std::make_unique<ClassWriter20>();
        default: return nullptr;
    }
}

}  // namespace model
