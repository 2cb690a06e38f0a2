// A small extension module, built for the tests only, whose classes are bound
// through the shared adaptors: it shows what every binding of pykov receives.

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "ko/Exception.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Numpy.h"

namespace py = pybind11;
namespace adapt = pykov::adapt;

namespace {

// A null name is stored as "<null>", so a test can see whether a null pointer reached C++ through
// a binding.
class Item {
public:
    explicit Item(const char* name) : m_name(name ? name : "<null>") {}
    const char* getName() const { return m_name.c_str(); }
    void rename(const char* name) { m_name = name ? name : "<null>"; }

private:
    std::string m_name;
};

class Holder {
public:
    Holder() = default;
    // The text joins both arguments with "+" and writes "<null>" for either one that is null, so
    // one call shows how each argument was converted.
    Holder(const char* first, const Item* second)
        : m_text(std::string(first ? first : "<null>") + "+" + (second ? second->getName() : "<null>")) {}

    void take(Item* item) { m_text = item ? item->getName() : "<null>"; }
    // Folds all three arguments into one string, which shows how a pointer, a C string and an int
    // each arrived.
    std::string describe(const Item* item, const char* suffix, int count) const {
        return std::string(item ? item->getName() : "<null>") + (suffix ? suffix : "<null>") + std::to_string(count);
    }
    const std::string& text() const noexcept { return m_text; }

private:
    // "empty" marks a holder that was made by the default constructor and never given an item.
    std::string m_text = "empty";
};

// A hierarchy whose operations are declared on C++ bases and bound on the
// derived classes: Light is a Python base of Omni and Spot, Record is a C++
// base that Python does not know.
class Light {
public:
    explicit Light(const char* kind) : m_kind(kind) {}
    virtual ~Light() = default;
    const char* getKind() const noexcept { return m_kind.c_str(); }
    void setTag(const char* tag) { m_tag = tag ? tag : "<null>"; }
    std::string describe(const Item* item) const {
        return m_kind + ":" + m_tag + ":" + (item ? item->getName() : "<null>");
    }
    void attach(Item* item) { m_tag = item ? item->getName() : "<null>"; }

private:
    std::string m_kind;
    std::string m_tag = "untagged";
};

class Omni : public Light {
public:
    Omni() : Light("omni") {}
};

class Spot : public Light {
public:
    Spot() : Light("spot") {}
};

// Record is never bound itself. Only OmniRecord and SpotRecord are exposed, each with member
// pointers that belong to Record.
class Record {
public:
    void setSize(float size) { m_size = size; }
    float getSize() const { return m_size; }

private:
    float m_size = 0.0f;
};

class OmniRecord : public Record {};
class SpotRecord : public Record {};

// Keeps the lists its array arguments convert to, as a builder keeps its
// geometry: a conversion that fails leaves them as they were.
class ArrayHolder {
public:
    // The array is converted before the assignment, so when the conversion throws, the member
    // keeps its earlier value.
    void setFloats(pykov::FloatArray array) { m_floats = pykov::numpyToFloats(std::move(array)); }
    void setIndices(pykov::IndexArray array) { m_indices = pykov::numpyToIndices(std::move(array)); }
    std::vector<float> floats() const { return {m_floats.begin(), m_floats.end()}; }
    std::vector<std::uint32_t> indices() const { return {m_indices.begin(), m_indices.end()}; }

private:
    // The initial values -1 and 99 let a test tell "unchanged after a failed set" apart from "set
    // to empty".
    ko::vector<float> m_floats = {-1.0f};
    ko::vector<std::uint32_t> m_indices = {99};
};

// Raises one exception type for each recognised kind, so a test can observe how the adaptors turn
// each type into a Python error. "unknown" throws an int, which derives from no exception class,
// and an unrecognised kind returns normally.
void raise(const std::string& kind) {
    if (kind == "ext")
        KO_THROW("model failure");
    if (kind == "out_of_range")
        throw std::out_of_range("index out of range");
    if (kind == "bad_alloc")
        throw std::bad_alloc();
    if (kind == "length_error")
        throw std::length_error("too long");
    if (kind == "invalid_argument")
        throw std::invalid_argument("invalid");
    if (kind == "domain_error")
        throw std::domain_error("domain");
    if (kind == "range_error")
        throw std::range_error("range");
    if (kind == "overflow_error")
        throw std::overflow_error("overflow");
    if (kind == "system_error")
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
    if (kind == "index_error")
        throw py::index_error("array index");
    if (kind == "unknown")
        throw 42;
}

// Returns "<null>" for a null pointer. Binding it both adapted and raw lets tests compare how None
// and text are passed in.
std::string echo(const char* text) {
    return text ? text : "<null>";
}

}  // namespace

// Several operations are bound twice, once through an adapt:: wrapper and once as a plain member
// pointer under a "Raw" name, so tests can compare the adapted behaviour with pybind11's own.
PYBIND11_MODULE(adapt_probe, m) {
    py::class_<Item>(m, "Item")
        .def(adapt::init<Item, const char*>())
        .def("getName", adapt::method(&Item::getName))
        .def("rename", adapt::method(&Item::rename))
        .def("getNameRaw", &Item::getName);

    // take is bound three ways: adapted, raw, and through methodTakingNone. This lets the same
    // argument be tried against each form.
    py::class_<Holder>(m, "Holder")
        .def(adapt::init<Holder>())
        .def(adapt::init<Holder, const char*, const Item*>())
        .def("take", adapt::method(&Holder::take))
        .def("takeRaw", &Holder::take)
        .def("takeOrNone", adapt::methodTakingNone(&Holder::take))
        .def("describe", adapt::method(&Holder::describe))
        .def("describeRaw", &Holder::describe)
        .def("text", adapt::method(&Holder::text));

    // Only kind is bound on Light. Omni and Spot bind Light's own member functions on themselves.
    py::class_<Light>(m, "Light")
        .def("kind", adapt::method(&Light::getKind));
    py::class_<Omni, Light>(m, "Omni")
        .def(adapt::init<Omni>())
        .def("getKind", adapt::method(&Light::getKind))
        .def("setTag", adapt::method(&Light::setTag))
        .def("describe", adapt::method(&Light::describe))
        .def("attach", adapt::methodTakingNone(&Light::attach));
    // Spot names its class as a template argument to each adaptor, while Omni leaves it out, so
    // both forms are exercised on one hierarchy.
    py::class_<Spot, Light>(m, "Spot")
        .def(adapt::init<Spot>())
        .def("getKind", adapt::method<Spot>(&Light::getKind))
        .def("setTag", adapt::method<Spot>(&Light::setTag))
        .def("describe", adapt::method<Spot>(&Light::describe))
        .def("attach", adapt::methodTakingNone<Spot>(&Light::attach));

    py::class_<OmniRecord>(m, "OmniRecord")
        .def(adapt::init<OmniRecord>())
        .def("setSize", adapt::method(&Record::setSize))
        .def("getSize", adapt::method(&Record::getSize));
    // getSize names SpotRecord explicitly and setSize does not, so both forms are tried on a base
    // that Python does not know.
    py::class_<SpotRecord>(m, "SpotRecord")
        .def(adapt::init<SpotRecord>())
        .def("setSize", adapt::method(&Record::setSize))
        .def("getSize", adapt::method<SpotRecord>(&Record::getSize));

    py::class_<ArrayHolder>(m, "ArrayHolder")
        .def(adapt::init<ArrayHolder>())
        .def("setFloats", adapt::method(&ArrayHolder::setFloats))
        .def("setIndices", adapt::method(&ArrayHolder::setIndices))
        .def("floats", adapt::method(&ArrayHolder::floats))
        .def("indices", adapt::method(&ArrayHolder::indices));

    // "raise" is a Python keyword, so the Python name carries a trailing underscore.
    m.def("raise_", adapt::function(&raise));
    m.def("echo", adapt::function(&echo));
    m.def("echoRaw", &echo);
}
