/*
 * Implements the planar vertex store: each attribute keeps its own copy-on-write float array in a
 * map ordered by semantic id, and every whole-stream operation walks that map in ascending id.
 * interleave, deinterleave and write share streamSpans, interleaveInto and copyStrided, which move
 * floats in blocks of kBlock vertices, one attribute column at a time. Methods that change floats
 * call edit() or refill() only after their checks pass. The link operations read a link number
 * from the fourth component of four-component positions and leave other positions alone.
 */
#include "model/Vertices.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "ko/Exception.h"
#include "kovfs/IBinaryFile.h"
#include "model/Indices.h"
#include "model/VertexGeometry.h"

namespace model {

namespace {

// Indexed by semantic id; getVertexSemanticName checks the range before reading.
const char* const kSemanticNames[NUM_VERTEX_SEMANTICS] = {
    "POSITION0",  "NORMAL0",    "TANGENT0",   "BINORMAL0",  "TEXCOORD0",  "TEXCOORD1",  "TEXCOORD2",
    "TEXCOORD3",  "TEXCOORD4",  "TEXCOORD5",  "TEXCOORD6",  "TEXCOORD7",  "TEXCOORD8",  "TEXCOORD9",
    "TEXCOORD10", "TEXCOORD11", "TEXCOORD12", "TEXCOORD13", "TEXCOORD14", "TEXCOORD15", "COLOR0",
    "COLOR1",     "POSITION1",  "NORMAL1",    "TANGENT1",   "BINORMAL1",  "COLOR2",
};

// An attribute taken apart once, so loops over vertices index plain arrays.
struct Span {
    // Start of the attribute's planar floats, read only.
    const float* data;
    std::uint32_t components;
};

// The same for an attribute being refilled by deinterleave.
struct Column {
    float* data;
    std::uint32_t components;
};

// Vertices per block of the interleaved stream copies (about 17 KB of a
// 17-float vertex), so the block stays in the first-level cache.
constexpr std::uint64_t kBlock = 256;

// Runs of N floats between two strided arrays of bytes; either may be unaligned.
template <std::uint32_t N>
void copyFixed(char* dst, std::uint64_t dstStride, const char* src, std::uint64_t srcStride, std::uint64_t count) {
    // memcpy instead of float assignment because the byte pointers need not be float-aligned.
    for (std::uint64_t i = 0; i < count; ++i, dst += dstStride, src += srcStride) std::memcpy(dst, src, N * sizeof(float));
}

// Copies `count` runs of `components` floats between two strided arrays;
// the strides count floats.
void copyStrided(void* dstFloats, std::uint64_t dstStride, const void* srcFloats, std::uint64_t srcStride,
                 std::uint32_t components, std::uint64_t count) {
    char* dst = static_cast<char*>(dstFloats);
    const char* src = static_cast<const char*>(srcFloats);
    // Strides arrive in floats and become bytes here, since the copies step char pointers.
    dstStride *= sizeof(float);
    srcStride *= sizeof(float);
    // Counts 1 to 4 take a copy of fixed length; any other count, zero included, copies components
    // floats per run.
    switch (components) {
        case 1: return copyFixed<1>(dst, dstStride, src, srcStride, count);
        case 2: return copyFixed<2>(dst, dstStride, src, srcStride, count);
        case 3: return copyFixed<3>(dst, dstStride, src, srcStride, count);
        case 4: return copyFixed<4>(dst, dstStride, src, srcStride, count);
        default:
            for (std::uint64_t i = 0; i < count; ++i, dst += dstStride, src += srcStride)
                std::memcpy(dst, src, components * sizeof(float));
    }
}

// The attributes that make up the interleaved stream of count vertices, in
// ascending id, and its floats per vertex. An attribute shorter than count
// vertices throws std::out_of_range "invalid vector subscript".
ko::vector<Span> streamSpans(const Vertices::Map& attributes, std::uint64_t count, std::uint64_t& stride) {
    ko::vector<Span> spans;
    stride = 0;
    for (const auto& entry : attributes) {
        const VertexAttribute& attr = entry.second;
        // Skipped here as in the stride, so zero-component attributes take no place in the stream.
        if (attr.components == 0) continue;
        // Whole vertices only: 10 floats of 3 components hold 3 vertices, so a count of 4 throws.
        if (attr.data.size() / attr.components < count) ko::throwInvalidSubscript();
        spans.push_back({attr.data.data(), attr.components});
        stride += attr.components;
    }
    return spans;
}

// Vertices first to first + count - 1 of the interleaved stream into dst
// (count x stride floats, any alignment): in blocks of vertices that stay in
// the cache, attribute by attribute into its column, so each inner loop runs
// with one fixed component count.
void interleaveInto(void* dst, const ko::vector<Span>& spans, std::uint64_t stride, std::uint64_t first,
                    std::uint64_t count) {
    char* out = static_cast<char*>(dst);
    for (std::uint64_t done = 0; done < count; done += kBlock) {
        // The last block may be shorter: 600 vertices copy as 256, 256 and 88.
        const std::uint64_t n = count - done < kBlock ? count - done : kBlock;
        // Byte offset of the block's first vertex in dst; each span then starts one column further
        // along.
        char* column = out + done * stride * sizeof(float);
        for (const Span& s : spans) {
            // Source stride is the attribute's own component count, as its floats are packed;
            // destination stride is the whole vertex. With position 3, normal 3 and TEXCOORD0 2,
            // stride is 8 and the columns start at floats 0, 3 and 6 of each vertex.
            copyStrided(column, stride, s.data + (first + done) * s.components, s.components, s.components, n);
            column += s.components * sizeof(float);
        }
    }
}

[[noreturn]] void throwMissing(std::uint32_t semantic) {
    // An id out of range shows as "UnknownSemantic" in the message.
    KO_THROW(ko::string(fmt::format("Vertices don't have {} attribute.", getVertexSemanticName(semantic))));
}

// Row-vector product (x, y, z, 1) * m without division by the fourth component.
inline void transformPoint(float* p, const osg::Matrixd& m) noexcept {
    // Read into doubles before any write, because p[0] is overwritten before p[1] and p[2] are
    // computed; a[12] to a[14] add the translation row.
    const double x = p[0], y = p[1], z = p[2];
    const auto& a = m.ptr();
    p[0] = static_cast<float>(x * a[0] + y * a[4] + z * a[8] + a[12]);
    p[1] = static_cast<float>(x * a[1] + y * a[5] + z * a[9] + a[13]);
    p[2] = static_cast<float>(x * a[2] + y * a[6] + z * a[10] + a[14]);
}

// v * n (upper-left 3x3), then scaled to unit length when the length is positive.
inline void transformDirection(float* v, const double* n) noexcept {
    // Only the 3x3 part is used, so translation never moves a direction; a zero matrix leaves (0,
    // 0, 0), which normalizeIfPositive keeps.
    const double x = v[0], y = v[1], z = v[2];
    double rx = x * n[0] + y * n[4] + z * n[8];
    double ry = x * n[1] + y * n[5] + z * n[9];
    double rz = x * n[2] + y * n[6] + z * n[10];
    normalizeIfPositive(rx, ry, rz);
    v[0] = static_cast<float>(rx);
    v[1] = static_cast<float>(ry);
    v[2] = static_cast<float>(rz);
}

}  // namespace

const char* getVertexSemanticName(std::uint32_t semantic) noexcept {
    return semantic < NUM_VERTEX_SEMANTICS ? kSemanticNames[semantic] : "UnknownSemantic";
}

std::int32_t truncateToInt32(float value) noexcept {
    // Negated so NaN fails too; the upper bound is exclusive because 2147483648.0f is 2^31 itself.
    // 3e9f gives INT32_MIN and -2.7f gives -2.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

bool VertexFormat::operator==(const VertexFormat& other) const noexcept {
    // The elements are single bytes, so 27 bytes cover the whole format.
    return std::memcmp(this->data(), other.data(), NUM_VERTEX_SEMANTICS) == 0;
}

void VertexFormat::write(io::IBinaryFileW& file) const {
    file.write_u32(NUM_VERTEX_SEMANTICS);
    file.write(this->data(), NUM_VERTEX_SEMANTICS);
}

std::uint64_t VertexFormat::getStride() const noexcept {
    std::uint64_t sum = 0;
    // At most 27 × 255.
    for (std::uint8_t c : static_cast<const std::array<std::uint8_t, NUM_VERTEX_SEMANTICS>&>(*this)) sum += c;
    return sum;
}

Vertices::Vertices(const VertexFormat& format) { setFormat(format); }

void Vertices::setFormat(const VertexFormat& format) {
    // Cleared first, so attributes outside the format and all existing data are dropped; zero
    // counts create no entry.
    m_attributes.clear();
    for (std::uint32_t id = 0; id < NUM_VERTEX_SEMANTICS; ++id) {
        const std::uint8_t count = format[id];
        if (count != 0) m_attributes[static_cast<VertexSemantic>(id)].components = count;
    }
}

void Vertices::getFormat(VertexFormat& out) const {
    out.clear();
    // Semantics without an attribute stay 0 from clear().
    for (const auto& [id, attr] : m_attributes) out[id] = static_cast<std::uint8_t>(attr.components);
}

bool Vertices::matchesFormat(const VertexFormat& format) const noexcept {
    auto it = m_attributes.begin();
    for (std::uint32_t id = 0; id < NUM_VERTEX_SEMANTICS; ++id) {
        while (it != m_attributes.end() && it->first < id) ++it;
        const std::uint32_t have = (it != m_attributes.end() && it->first == id) ? it->second.components : 0;
        if (have != format.data()[id]) return false;
    }
    return true;
}

std::uint32_t Vertices::getStride() const noexcept {
    std::uint32_t sum = 0;
    // Zero-component attributes add nothing.
    for (const auto& entry : m_attributes) sum += entry.second.components;
    return sum;
}

std::uint64_t Vertices::getNumVertices() const noexcept {
    if (m_attributes.empty()) return 0;
    const VertexAttribute& first = m_attributes.begin()->second;
    // Only the lowest-id attribute is consulted; streamSpans checks the others when a stream is
    // built.
    if (first.components == 0) return 0;
    return first.data.size() / first.components;
}

VertexAttribute* Vertices::find(std::uint32_t semantic) noexcept {
    // An out-of-range value is simply not found.
    auto it = m_attributes.find(static_cast<VertexSemantic>(semantic));
    return it == m_attributes.end() ? nullptr : &it->second;
}

const VertexAttribute* Vertices::find(std::uint32_t semantic) const noexcept {
    auto it = m_attributes.find(static_cast<VertexSemantic>(semantic));
    return it == m_attributes.end() ? nullptr : &it->second;
}

VertexAttribute& Vertices::getAttribute(std::uint32_t semantic) {
    VertexAttribute* attr = find(semantic);
    // throwMissing never returns, so the dereference below only sees a found attribute.
    if (!attr) throwMissing(semantic);
    return *attr;
}

const VertexAttribute& Vertices::getAttribute(std::uint32_t semantic) const {
    const VertexAttribute* attr = find(semantic);
    if (!attr) throwMissing(semantic);
    return *attr;
}

bool Vertices::append(const Vertices& other) {
    // Equal sizes plus every one of ours found in other with equal components means both hold the
    // same semantics; nothing changes until all of this holds.
    if (m_attributes.size() != other.m_attributes.size()) return false;
    for (const auto& [id, attr] : m_attributes) {
        const VertexAttribute* theirs = other.find(id);
        if (!theirs || theirs->components != attr.components) return false;
    }
    // Self-append takes its own path, since a vector cannot insert a range of itself.
    if (this == &other) {
        for (auto& entry : m_attributes) {
            const std::size_t n = entry.second.data.size();
            ko::vector<float>& data = entry.second.data.edit(2 * n);
            // Reserved before the loop so push_back never reallocates while data[i] still refers
            // into the buffer.
            data.reserve(2 * n);
            for (std::size_t i = 0; i < n; ++i) data.push_back(data[i]);
        }
        return true;
    }
    for (auto& [id, attr] : m_attributes) {
        const auto& src = other.find(id)->data;
        attr.data.insert(attr.data.end(), src.begin(), src.end());
    }
    return true;
}

// The spans are built before the empty check, so an attribute shorter than the first one throws
// even when the result would be empty.
ko::vector<float> Vertices::interleave() const {
    const std::uint64_t count = getNumVertices();
    std::uint64_t stride = 0;
    const ko::vector<Span> spans = streamSpans(m_attributes, count, stride);
    ko::vector<float> out;
    if (count == 0 || stride == 0) return out;
    out.resize(count * stride);
    interleaveInto(out.data(), spans, stride, 0, count);
    return out;
}

void Vertices::interleave(std::uint64_t first, std::uint64_t count, float* out) const {
    std::uint64_t stride = 0;
    // Built against getNumVertices, so every attribute must hold at least that many vertices.
    const ko::vector<Span> spans = streamSpans(m_attributes, getNumVertices(), stride);
    interleaveInto(out, spans, stride, first, count);
}

void Vertices::deinterleave(const ko::vector<float>& src, std::uint64_t count) {
    deinterleave(src.data(), src.size(), count);
}

void Vertices::deinterleave(const float* src, std::uint64_t size, std::uint64_t count) {
    // Data shared with another copy is left to it rather than overwritten.
    for (auto& entry : m_attributes) entry.second.data.refill();
    const std::uint64_t stride = getStride();
    if (count == 0 || stride == 0) return;
    // Whole vertices only: 100 floats at stride 8 hold 12 vertices, so a count of 13 throws.
    if (count > size / stride) ko::throwInvalidSubscript();
    ko::vector<Column> columns;
    for (auto& entry : m_attributes) {
        VertexAttribute& attr = entry.second;
        // Zero-component attributes add nothing to the stride, so they take nothing from the
        // stream, matching interleave's layout.
        if (attr.components == 0) continue;
        ko::vector<float>& data = attr.data.refill();
        data.resize(count * attr.components);
        columns.push_back({data.data(), attr.components});
    }
    // In blocks of vertices that stay in the cache, as interleave does.
    for (std::uint64_t first = 0; first < count; first += kBlock) {
        const std::uint64_t n = count - first < kBlock ? count - first : kBlock;
        const float* from = src + first * stride;
        for (const Column& c : columns) {
            // Here the source stride is the whole vertex and the destination is packed; from then
            // moves on to the next attribute's column.
            copyStrided(c.data + first * c.components, c.components, from, stride, c.components, n);
            from += c.components;
        }
    }
}

Vertices Vertices::extract(const Vertices& src, const ko::vector<std::uint32_t>& list) {
    Vertices out;
    // An empty list gives a set with no attributes at all, not empty copies of src's.
    if (list.empty()) return out;
    std::uint32_t highest = 0;
    for (std::uint32_t v : list) highest = v > highest ? v : highest;
    for (const auto& [id, attr] : src.m_attributes) {
        const std::uint32_t comps = attr.components;
        // A number past an attribute's vertices throws; only the local result is lost and src is
        // untouched.
        if (comps != 0 && attr.data.size() / comps <= highest) ko::throwInvalidSubscript();
        VertexAttribute& dstAttr = out.m_attributes[id];
        // Zero-component attributes are kept as empty ones, so the format carries over.
        dstAttr.components = comps;
        if (comps == 0) continue;
        ko::vector<float>& out = dstAttr.data.refill();
        out.resize(list.size() * comps);
        float* dst = out.data();
        const float* base = attr.data.data();
        // Duplicates copy a vertex again: list {2, 0, 2} gives vertices 2, 0, 2.
        for (std::uint32_t v : list) {
            const float* from = base + static_cast<std::uint64_t>(v) * comps;
            for (std::uint32_t j = 0; j < comps; ++j) *dst++ = from[j];
        }
    }
    return out;
}

Vertices Vertices::extractReferenced(Indices& indices, const Vertices& src) {
    // Extract runs before compact, so a throw from it stops before the indices change.
    Vertices out = extract(src, indices.getUsedIndices());
    indices.compact();
    return out;
}

void Vertices::transform(const osg::Matrixd& m, std::int32_t link) {
    osg::Matrixd normalMatrix;  // identity
    // Its result is not checked: on a singular matrix the 3x3 is zero, positions still move and
    // every direction becomes (0, 0, 0).
    calcNormalMatrix(m, normalMatrix);

    VertexAttribute* pos = find(POSITION0);
    if (!pos) return;
    const std::uint32_t pc = pos->components;
    // Positions of any other width leave every attribute unchanged.
    if (pc != 3 && pc != 4) return;
    const std::uint64_t count = pos->data.size() / pc;
    const float* read = pos->data.data();

    // The vertices of the link (with three components every vertex) lie
    // before `needed`: the last vertex of the link, found from the end.
    const auto inLink = [&](std::uint64_t i) { return pc == 3 || toLinkNumber(read[i * 4 + 3]) == link; };
    std::uint64_t needed = count;
    while (needed > 0 && !inLink(needed - 1)) --needed;
    if (needed == 0) return;

    struct Target {
        VertexAttribute* attribute;
        float* data;
        std::uint32_t components;
        bool isPosition;
    };
    // POSITION1 is moved as a point, the rest as directions; texture coordinates and colours are
    // never touched.
    static constexpr VertexSemantic kDirected[] = {NORMAL0, TANGENT0, BINORMAL0, POSITION1,
                                                   NORMAL1, TANGENT1, BINORMAL1};
    Target targets[std::size(kDirected)];
    std::size_t numTargets = 0;
    for (VertexSemantic s : kDirected) {
        VertexAttribute* attr = find(s);
        // Only attributes of three or more components carry a direction or point.
        if (!attr || attr->components < 3) continue;
        if (attr->data.size() / attr->components < needed) ko::throwInvalidSubscript();
        targets[numTargets++] = {attr, nullptr, attr->components, s == POSITION1};
    }
    // The attributes that change get data of their own, once every test has passed.
    for (std::size_t t = 0; t < numTargets; ++t) targets[t].data = targets[t].attribute->data.edit().data();
    float* p = pos->data.edit().data();
    // edit() may move the positions to a buffer of their own, so the link test reads from the new
    // pointer; transformPoint never writes the fourth component it reads.
    read = p;

    const double* n = normalMatrix.ptr();
    auto apply = [&](std::uint64_t i) {
        transformPoint(p + i * pc, m);
        for (std::size_t t = 0; t < numTargets; ++t) {
            float* v = targets[t].data + i * targets[t].components;
            if (targets[t].isPosition)
                transformPoint(v, m);
            else
                transformDirection(v, n);
        }
    };
    for (std::uint64_t i = 0; i < needed; ++i) {
        // Vertices of other links before needed keep their values.
        if (inLink(i)) apply(i);
    }
}

BoundingBox Vertices::getLinkBounds(const Vertices& vertices, std::int32_t link) {
    BoundingBox box;
    const VertexAttribute* pos = vertices.find(POSITION0);
    if (!pos) return box;
    const std::uint32_t pc = pos->components;
    if (pc != 3 && pc != 4) return box;
    const std::uint64_t count = pos->data.size() / pc;
    const float* p = pos->data.data();
    for (std::uint64_t i = 0; i < count; ++i, p += pc) {
        // With three-component positions every vertex counts.
        if (pc == 4 && toLinkNumber(p[3]) != link) continue;
        box.expandBy(p[0], p[1], p[2]);
    }
    return box;
}

void Vertices::relinkPositions(std::int32_t from, std::int32_t to) {
    VertexAttribute* pos = find(POSITION0);
    if (!pos || pos->components != 4) return;
    // The new link is stored as the exact float of to, so toLinkNumber reads it back as to.
    const float value = static_cast<float>(to);
    const std::uint64_t count = pos->data.size() / 4;
    float* p = nullptr;  // data of its own, taken at the first change
    for (std::uint64_t i = 0; i < count; ++i) {
        // Compared through toLinkNumber, so 2.9 counts as link 3 and is rewritten exactly.
        if (toLinkNumber(pos->data[i * 4 + 3]) != from) continue;
        if (!p) p = pos->data.edit().data();
        p[i * 4 + 3] = value;
    }
}

void Vertices::write(io::IBinaryFileW& file) const {
    for (const auto& entry : m_attributes) {
        const VertexAttribute& attr = entry.second;
        // An attribute without components holds no vertices at all.
        if (attr.components == 0 || attr.data.size() % attr.components != 0) KO_THROW("Vertex data is invalid.");
    }
    // Taken from the lowest-id attribute; streamSpans throws for a shorter attribute, and floats
    // past count in a longer one stay out of the stream.
    const std::uint64_t count = getNumVertices();
    std::uint64_t stride = 0;
    const ko::vector<Span> spans = streamSpans(m_attributes, count, stride);
    file.write_u32(count);
    // No vertices write a stride of 0 whatever the attributes hold.
    file.write_u32(count == 0 ? 0 : stride);
    // The stream is one write of the file, made straight from the
    // attributes when the file asks for it.
    file.write_produced({count, stride * sizeof(float), [spans, stride](void* dst, std::uint64_t first, std::uint64_t n) {
                             interleaveInto(dst, spans, stride, first, n);
                         }});
}

}  // namespace model
