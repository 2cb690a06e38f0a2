#pragma once
// A material block: a part of a PBR node's material that the script creates,
// fills and adds to the node. When the node is built it checks every block
// and then applies them one by one, in order of block type, to its material
// and its vertex store.
//
// A bare IBlock has no type: getType, check and apply throw ko::ExtException
// "Calling pure virtual function.".

#include <string>

#include "model/Indices.h"
#include "model/PropertiesSet.h"
#include "model/Vertices.h"
#include "pykov/BlockType.h"
#include "pykov/GeometryValidator.h"

namespace pykov {

class IBlock {
public:
    IBlock() = default;
    IBlock(const IBlock&) = delete;
    IBlock& operator=(const IBlock&) = delete;
    virtual ~IBlock() = default;

    // The block's type, fixed per class.
    virtual BlockType getType() const;
    // The block's own completeness test: the problem text of its data, ""
    // when it is complete. Reads only the block.
    virtual std::string check() const;
    // Writes the block into the material and the vertex store. counter is
    // the number of the next free TEXCOORD set: a block with texture
    // coordinates claims it and advances it. Data problems are check's and
    // checkGeometry's to report; apply does not test them again. Returns "".
    virtual std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                              model::Vertices& vertices);
    // Hands every per-vertex list that apply writes to the validator, which
    // compares it with the vertex count (the base block's positions set it).
    // Nothing here.
    virtual void checkGeometry(GeometryValidator& check) const;
    // Whether apply claims a texture-coordinate set (advances the counter).
    // False here.
    virtual bool claimsTexCoordSet() const;

    // blockTypeName of getType().
    const char* getTypeName() const;
};

}  // namespace pykov
