#pragma once
// The tie of the setControlNode bindings: the receiving object keeps the
// node's Python object alive, as py::keep_alive<1, 2> does, except when that
// object does not own its node.
//
// The one such object is the one Model.getRootTransform returns: the model
// owns its root node, and the object keeps the model alive instead. Tying it
// to a leaf that the same model holds would close a loop of strong
// references (model, leaf, root object, model) that nothing ever breaks, so
// the whole model would never end. The leaf needs no tie there: it holds the
// root's model node itself, and the model keeps the root node as long as it
// lives.
//
//   cls.def("setControlNode", adapt::method(&Connector::setControlNode), ControlNodeTie());

#include <pybind11/pybind11.h>

namespace pykov {
class Node;
}

namespace pykov::module {

struct ControlNodeTie {};

// The Python object of a node object, if it has one (none is made).
pybind11::handle objectOf(Node* node);

// Drops one tie of holder to child made by keep_alive; nothing when there is none.
void untie(pybind11::handle holder, pybind11::handle child);

}  // namespace pykov::module

namespace pybind11::detail {

template <>
struct process_attribute<pykov::module::ControlNodeTie>
    : public process_attribute_default<pykov::module::ControlNodeTie> {
    // Runs once the arguments have converted, so argument 1 is an instance
    // of a bound node class.
    static void precall(function_call& call) {
        const handle node = call.args[1];
        if (reinterpret_cast<const instance*>(node.ptr())->owned) keep_alive_impl(call.args[0], node);
    }
};

}  // namespace pybind11::detail
