#pragma once
// What the two base blocks share: the mesh's positions (x, y, z per vertex)
// and normals, which every PBR node needs exactly one base block to bring.
// Applied first (BT_Base is the lowest type), they set the vertex count the
// other blocks' per-vertex lists are measured against.

#include "ko/CowVector.h"
#include "pykov/IBlock.h"

namespace pykov {

class SurfaceBlock : public IBlock {
public:
    // Kept widened to four components, as the store takes them.
    void setPositions(ko::vector<float> positions);
    void setNormals(ko::vector<float> normals) { m_normals = std::move(normals); }

    BlockType getType() const override { return BT_Base; }
    void checkGeometry(GeometryValidator& check) const override;

protected:
    SurfaceBlock() = default;

    // The positions given / 3, rounded down.
    std::uint64_t vertexCount() const { return m_positions.size() / 4; }
    // "Vetices positions aren't set." or "Invalid normals." (none, or not one
    // per vertex); null when both are complete.
    const char* checkSurface() const;
    // POSITION0 := the positions widened to four components (appended to what
    // the store holds; a store without positions shares the block's),
    // NORMAL0 := the normals (shared), in the material's format too.
    void applySurface(model::PropertiesSet& material, model::Vertices& vertices) const;

private:
    ko::CowVector<float> m_positions;  // widened
    ko::CowVector<float> m_normals;
};

}  // namespace pykov
