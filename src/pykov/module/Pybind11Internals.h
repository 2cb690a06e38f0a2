#pragma once
// Everything of the module that reads or changes pybind11's own data: its
// instance layout, its list of keep-alive ties, its function records and
// the dispatch of a call. The rest of the module goes through the functions
// here, and this header compiles only with the one release of pybind11 whose
// internals it was written against.

#include <algorithm>
#include <vector>

#include <pybind11/pybind11.h>

#if PYBIND11_VERSION_HEX != 0x020B0100
#error "pykov reads the internals of pybind11 2.11.1 (its instances, keep-alive ties and function records): check every function of this header against the pybind11 in use before changing the version"
#endif

namespace pykov::module::internals {

// The instance layout of a bound class's object.
inline pybind11::detail::instance* instanceOf(PyObject* object) {
    return reinterpret_cast<pybind11::detail::instance*>(object);
}

// Whether object is an instance of a bound class (or of a Python subclass of one).
inline bool isBound(PyObject* object) {
    return object && !pybind11::detail::all_type_info(Py_TYPE(object)).empty();
}

// Keeps held alive for as long as holder lives: pybind11's keep-alive tie,
// which is never undone. holder is an instance of a bound class; a None
// held ties nothing.
inline void tie(pybind11::handle holder, pybind11::handle held) {
    pybind11::detail::keep_alive_impl(holder, held);
}

// Calls visit on every object that holder ties, once per tie (an object
// tied twice is visited twice, as it is held twice); returns the first
// non-zero result of visit, else 0.
inline int visitTied(PyObject* holder, visitproc visit, void* arg) {
    if (!instanceOf(holder)->has_patients) return 0;
    const auto& ties = pybind11::detail::get_internals().patients;
    const auto found = ties.find(holder);
    if (found == ties.end()) return 0;
    for (PyObject* held : found->second) Py_VISIT(held);
    return 0;
}

// Drops every tie of holder. Releasing a tied object may run any code,
// ties of holder made meanwhile included; the list is taken out first.
inline void untieAll(PyObject* holder) {
    if (instanceOf(holder)->has_patients) pybind11::detail::clear_patients(holder);
}

// Whether the instance owns its native object (it deletes it when it ends).
// The one that does not is the model's root node, which its model owns.
inline bool ownsNative(PyObject* object) {
    return instanceOf(object)->owned;
}

// pybind11's own end of an instance: its native object (when it owns it),
// its registration, its weak references and then its ties.
inline void deallocate(PyObject* object) {
    pybind11::detail::pybind11_object_dealloc(object);
}

// Whether object is not an instance of a bound class, or one whose native
// objects all exist (an instance made with __new__ alone holds none).
inline bool isConstructed(pybind11::handle object) {
    if (!object || object.is_none() || !isBound(object.ptr())) return true;
    for (const pybind11::detail::value_and_holder& v : pybind11::detail::values_and_holders(instanceOf(object.ptr()))) {
        if (!v.value_ptr()) return false;
    }
    return true;
}

// Whether an instance of a bound class has room for a native object of the
// bound class type: its class is type, or a Python subclass of type, or of
// type together with other bound classes. An instance of another bound class
// derived from type (a Transform for Node) has room only for its own class's
// object.
inline bool hasRoomFor(PyObject* object, PyTypeObject* type) {
    const pybind11::detail::type_info* wanted = pybind11::detail::get_type_info(type);
    const std::vector<pybind11::detail::type_info*>& room = pybind11::detail::all_type_info(Py_TYPE(object));
    return wanted && std::find(room.begin(), room.end(), wanted) != room.end();
}

// A guarded __init__ (guardInit) checks its instance before pybind11's
// dispatcher sees the call: the dispatcher ends the process
// (std::terminate) when the instance has no room for the class's object.
namespace detail {

// What every __init__ dispatched to when it was guarded, the same for each:
// pybind11's dispatcher, or one entry in front of it.
inline PyCFunctionWithKeywords& originalInit() {
    static PyCFunctionWithKeywords original = nullptr;
    return original;
}

inline PyObject* guardedInit(PyObject* record, PyObject* args, PyObject* kwargs) {
    const auto* function = reinterpret_cast<const pybind11::detail::function_record*>(
        PyCapsule_GetPointer(record, pybind11::detail::get_function_record_capsule_name()));
    if (!function) return nullptr;
    // Any other callable passes straight on, should it come here.
    if (!function->is_constructor) return originalInit()(record, args, kwargs);
    auto* type = reinterpret_cast<PyTypeObject*>(function->scope.ptr());
    PyObject* self = PyTuple_GET_SIZE(args) > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
    // pybind11 refuses a missing self and one that is no instance of the class.
    if (self && PyObject_TypeCheck(self, type) && !hasRoomFor(self, type)) {
        const std::vector<pybind11::detail::type_info*>& room = pybind11::detail::all_type_info(Py_TYPE(self));
        PyErr_Format(PyExc_TypeError, "%s.__init__() can't initialise a %s instance: only %s.__init__ can",
                     type->tp_name, Py_TYPE(self)->tp_name, room.front()->type->tp_name);
        return nullptr;
    }
    return originalInit()(record, args, kwargs);
}

}  // namespace detail

// Makes the __init__ that type defines itself (not one it inherits) refuse,
// with TypeError, an instance that has no room for type's object. Nothing
// when type is no class or defines no __init__ of pybind11's.
inline void guardInit(pybind11::handle type) {
    if (!PyType_Check(type.ptr())) return;
    PyObject* dict = reinterpret_cast<PyTypeObject*>(type.ptr())->tp_dict;
    PyObject* init = dict ? PyDict_GetItemString(dict, "__init__") : nullptr;
    if (init && PyInstanceMethod_Check(init)) init = PyInstanceMethod_GET_FUNCTION(init);
    if (!init || !PyCFunction_Check(init)) return;
    PyObject* record = PyCFunction_GET_SELF(init);
    if (!record || !PyCapsule_IsValid(record, pybind11::detail::get_function_record_capsule_name())) return;
    PyMethodDef* method = reinterpret_cast<PyCFunctionObject*>(init)->m_ml;
    if (method->ml_meth == reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(detail::guardedInit))) return;
    detail::originalInit() = reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)()>(method->ml_meth));
    method->ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(detail::guardedInit));
}

}  // namespace pykov::module::internals

namespace pykov::module {

// A binding attribute: once the operation has returned, its receiving object
// ties its first argument (keep-alive, never undone). An operation that
// raises ties nothing, so a refused call leaves nothing behind.
//
//   cls.def("addConnector", adapt::method(&Model::addConnector), TieArgument());
struct TieArgument {};

}  // namespace pykov::module

namespace pybind11::detail {

template <>
struct process_attribute<pykov::module::TieArgument> : public process_attribute_default<pykov::module::TieArgument> {
    static void postcall(function_call& call, handle) { pykov::module::internals::tie(call.args[0], call.args[1]); }
};

}  // namespace pybind11::detail
