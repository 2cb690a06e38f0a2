#pragma once
// Mesh geometry held per attribute: one planar float array for each vertex
// semantic, with its own number of components per vertex. Interleaving into
// one float stream happens once per node when the model is written.

#include <cstdint>
#include <functional>
#include <map>

#include <osg/Matrixd>

#include "ko/Allocator.h"
#include "ko/CowVector.h"
#include "model/BoundingBox.h"

namespace io {
class IBinaryFileW;
}

namespace model {

class Indices;

// The 27 vertex attributes; the value is the attribute's id. TEXCOORDn is n + 4.
enum VertexSemantic : std::uint32_t {
    POSITION0 = 0,
    NORMAL0 = 1,
    TANGENT0 = 2,
    BINORMAL0 = 3,
    TEXCOORD0 = 4,
    TEXCOORD1,
    TEXCOORD2,
    TEXCOORD3,
    TEXCOORD4,
    TEXCOORD5,
    TEXCOORD6,
    TEXCOORD7,
    TEXCOORD8,
    TEXCOORD9,
    TEXCOORD10,
    TEXCOORD11,
    TEXCOORD12,
    TEXCOORD13,
    TEXCOORD14,
    TEXCOORD15 = 19,
    COLOR0 = 20,
    COLOR1 = 21,
    POSITION1 = 22,
    NORMAL1 = 23,
    TANGENT1 = 24,
    BINORMAL1 = 25,
    COLOR2 = 26,
};

constexpr std::uint32_t NUM_VERTEX_SEMANTICS = 27;

// "POSITION0", ..., "COLOR2"; "UnknownSemantic" for any other value.
const char* getVertexSemanticName(std::uint32_t semantic) noexcept;

// Float components of each semantic, 0 when the attribute is absent.
struct VertexFormat : ko::array<std::uint8_t, NUM_VERTEX_SEMANTICS> {
    VertexFormat() noexcept { this->fill(0); }

    void clear() noexcept { this->fill(0); }
    bool operator==(const VertexFormat& other) const noexcept;
    // Floats per vertex: the sum of the counts.
    std::uint64_t getStride() const noexcept;
    // u32 27, then the 27 counts as bytes.
    void write(io::IBinaryFileW& file) const;
};

// Copies of an attribute share its floats until one of them is changed.
struct VertexAttribute {
    ko::CowVector<float> data;  // planar: vertex i is data[i * components ...]
    std::uint32_t components = 0;
};

// Truncation toward zero; values outside the 32-bit range (and NaN) give
// INT32_MIN, as the processor's truncating conversion does.
std::int32_t truncateToInt32(float value) noexcept;

// Link number of a position's fourth component: (value + 0.5) truncated.
inline std::int32_t toLinkNumber(float fourth) noexcept { return truncateToInt32(fourth + 0.5f); }

class Vertices {
public:
    using Map = std::map<VertexSemantic, VertexAttribute, std::less<VertexSemantic>,
                         ko::allocator<std::pair<const VertexSemantic, VertexAttribute>>>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    Vertices() = default;
    // One empty attribute for every semantic with a non-zero count.
    explicit Vertices(const VertexFormat& format);
    Vertices(const Vertices&) = default;
    Vertices(Vertices&&) noexcept = default;
    Vertices& operator=(const Vertices&) = default;
    Vertices& operator=(Vertices&&) noexcept = default;

    // Drops every attribute, then creates the attributes of the format.
    void setFormat(const VertexFormat& format);
    void getFormat(VertexFormat& out) const;
    bool matchesFormat(const VertexFormat& format) const noexcept;

    // Sum of the components of all present attributes.
    std::uint32_t getStride() const noexcept;
    // Float count of the lowest-id attribute divided by its components
    // (0 without attributes, or when that attribute has no components).
    std::uint64_t getNumVertices() const noexcept;

    VertexAttribute* find(std::uint32_t semantic) noexcept;
    const VertexAttribute* find(std::uint32_t semantic) const noexcept;
    // Throws ko::ExtException "Vertices don't have {} attribute." when absent.
    VertexAttribute& getAttribute(std::uint32_t semantic);
    const VertexAttribute& getAttribute(std::uint32_t semantic) const;

    // Appends other's data attribute by attribute; false (and no change)
    // unless both hold the same semantics with the same components.
    bool append(const Vertices& other);

    // One float stream: per vertex, the components of every attribute with
    // components, in ascending id.
    ko::vector<float> interleave() const;
    // The part of the interleave() stream that holds vertices first to
    // first + count - 1, written to out (count x getStride() floats). Throws
    // std::out_of_range "invalid vector subscript" when an attribute holds
    // fewer than getNumVertices() vertices, as interleave() does.
    void interleave(std::uint64_t first, std::uint64_t count, float* out) const;
    // Refills every attribute with count vertices of an interleaved stream.
    void deinterleave(const ko::vector<float>& src, std::uint64_t count);
    // The same from the size floats at src.
    void deinterleave(const float* src, std::uint64_t size, std::uint64_t count);
    // The vertices of src named by list, in list order.
    static Vertices extract(const Vertices& src, const ko::vector<std::uint32_t>& list);
    // The vertices of src that indices name, in ascending order of their
    // numbers; every index value becomes its rank among the distinct values.
    // An index past src's vertices throws std::out_of_range "invalid vector
    // subscript" and leaves the indices unchanged.
    static Vertices extractReferenced(Indices& indices, const Vertices& src);

    // Transforms the positions of one link (every vertex with three-component
    // positions) by m, and their normal-like attributes by m's normal matrix.
    void transform(const osg::Matrixd& m, std::int32_t link);
    // Box of the positions of one link (every vertex with three components).
    static BoundingBox getLinkBounds(const Vertices& vertices, std::int32_t link);
    // Vertices of link `from` get `to` as their fourth position component.
    void relinkPositions(std::int32_t from, std::int32_t to);

    // The vertices record: u32 count, u32 floats per vertex, the stream.
    // Throws ko::ExtException "Vertex data is invalid." for inconsistent data.
    void write(io::IBinaryFileW& file) const;

    iterator erase(iterator it) { return m_attributes.erase(it); }
    iterator begin() noexcept { return m_attributes.begin(); }
    iterator end() noexcept { return m_attributes.end(); }
    const_iterator begin() const noexcept { return m_attributes.begin(); }
    const_iterator end() const noexcept { return m_attributes.end(); }
    std::size_t size() const noexcept { return m_attributes.size(); }
    bool empty() const noexcept { return m_attributes.empty(); }
    Map& attributes() noexcept { return m_attributes; }
    const Map& attributes() const noexcept { return m_attributes; }

private:
    Map m_attributes;
};

}  // namespace model
