/*
 * Finds the Python object already registered for a node object and removes a single keep-alive
 * entry from pybind11's table of patients, releasing the reference that entry held.
 */
#include "pykov/module/Ties.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "pykov/Node.h"

namespace py = pybind11;

namespace pykov::module {

py::handle objectOf(Node* node) {
    if (!node) return {};
    // typeid(*node) takes the dynamic type, so a node of a derived class is looked up under the
    // type info of that class.
    return py::detail::get_object_handle(node, py::detail::get_type_info(typeid(*node)));
}

void untie(py::handle holder, py::handle child) {
    auto& patients = py::detail::get_internals().patients;
    const auto it = patients.find(holder.ptr());
    if (it == patients.end()) return;
    std::vector<PyObject*>& held = it->second;
    const auto at = std::find(held.begin(), held.end(), child.ptr());
    if (at == held.end()) return;
    held.erase(at);  // an empty list is what pybind11 expects of a nurse with patients
    // The reference the keep-alive took on the child is given back only after its entry is gone.
    child.dec_ref();
}

}  // namespace pykov::module
