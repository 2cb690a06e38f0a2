/*
 * Base behaviour of material blocks: type, check and apply throw unless overridden, while geometry
 * checking and texture-coordinate claims default to nothing.
 */
#include "pykov/IBlock.h"

#include "ko/Exception.h"
#include "model/Texts.h"

namespace pykov {

BlockType IBlock::getType() const { KO_THROW(model::texts::kPureVirtualCall); }

std::string IBlock::check() const { KO_THROW(model::texts::kPureVirtualCall); }

std::string IBlock::apply(model::PropertiesSet&, int&, const model::Indices&, model::Vertices&) {
    KO_THROW(model::texts::kPureVirtualCall);
}

void IBlock::checkGeometry(GeometryValidator&) const {}

bool IBlock::claimsTexCoordSet() const {
    return false;
}

// Calls the virtual getType, so a bare block throws here.
const char* IBlock::getTypeName() const {
    return blockTypeName(getType());
}

}  // namespace pykov
