/*
 * Maps a file generation to a new writer for it: 10 and 20 each get their own writer, any other
 * value gets null.
 */
#include "model/io/ClassWriterFactory.h"

#include "model/io/kov10/ClassWriter10.h"
#include "model/io/kov20/ClassWriter20.h"

namespace model {

std::unique_ptr<IClassWriter> createClassWriter(std::uint16_t version) {
    switch (version) {
        case 10: return std::make_unique<ClassWriter10>();
        case 20: return std::make_unique<ClassWriter20>();
        default: return nullptr;
    }
}

}  // namespace model
