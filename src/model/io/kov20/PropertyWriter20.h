#pragma once
// Generation-20 property records: tag, name offset in the data block, then
// the value; string values and key arrays go to the data block as well.

#include "model/PropertyList.h"
#include "model/Visitors.h"

namespace model {

class ClassWriter20;
class IProperty;

class PropertyWriter20 final : public IPropertyVisitor {
public:
    explicit PropertyWriter20(ClassWriter20& writer) : m_writer(writer) {}

    void visit(const AnimatedVec4fProperty& p) override;
    void visit(const AnimatedVec3fProperty& p) override;
    void visit(const AnimatedVec2fProperty& p) override;
    void visit(const AnimatedFloatProperty& p) override;
    void visit(const ArgumentProperty& p) override;
    void visit(const StringProperty& p) override;
    void visit(const Vec4fProperty& p) override;
    void visit(const Vec3fProperty& p) override;
    void visit(const Vec2fProperty& p) override;
    void visit(const UIntProperty& p) override;
    void visit(const FloatProperty& p) override;

    // u32 tag, u32 name offset.
    void writeHeader(const IProperty& property);
    // u32 count, then each property's record in list order.
    void writeList(const PropertyList& list);

private:
    template <class P>
    void writeAnimated(const P& property);

    ClassWriter20& m_writer;
};

}  // namespace model
