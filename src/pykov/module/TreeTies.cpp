/*
 * Records, before an operation that reshapes the tree, which parent node objects tie their
 * children's objects, and afterwards releases each recorded tie whose child now has another
 * parent. The constructor walks the tree depth-first with an explicit stack, so deep trees use no
 * recursion. The destructor compares each recorded child's current parent pointer with the parent
 * noted at construction.
 */
#include "pykov/module/TreeTies.h"

#include <algorithm>

#include "pykov/Node.h"
#include "pykov/module/Ties.h"

namespace py = pybind11;

namespace pykov::module {

namespace {

// Whether holder ties child.
bool ties(py::handle holder, py::handle child) {
    const auto& patients = py::detail::get_internals().patients;
    const auto it = patients.find(holder.ptr());
    // A holder absent from the patients table ties nothing, so the search runs only on its own
    // list.
    return it != patients.end() && std::find(it->second.begin(), it->second.end(), child.ptr()) != it->second.end();
}

}  // namespace

TreeTies::TreeTies(const model::Node* root) {
    std::vector<const model::Node*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        const model::Node* n = pending.back();
        pending.pop_back();
        const py::handle parentObject = objectOf(Node::findObject(n));
        // Every child is pushed, even one without an object, so ties further down below an untied
        // node are still found.
        for (const model::Node* c = n->firstChild.get(); c; c = c->nextSibling.get()) {
            pending.push_back(c);
            const py::handle childObject = objectOf(Node::findObject(c));
            if (parentObject && childObject && ties(parentObject, childObject))
                m_links.push_back({n, c, py::reinterpret_borrow<py::object>(parentObject),
                                   py::reinterpret_borrow<py::object>(childObject)});
        }
    }
}

TreeTies::~TreeTies() {
    for (const Link& link : m_links) {
        // A child still under the same parent keeps its tie; only a changed parent pointer drops
        // it.
        if (link.child->parent.get() != link.parent) untie(link.parentObject, link.childObject);
    }
}

}  // namespace pykov::module
