#pragma once
// Everything of the module that reads or changes pybind11's own data: its
// instance layout, its list of keep-alive ties, its function records and
// the dispatch of a call (with the order in which it tries overloads). The
// rest of the module goes through the functions here, and this header
// compiles only with the one release of pybind11 whose internals it was
// written against.

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include <pybind11/pybind11.h>

#if PYBIND11_VERSION_HEX != 0x020B0100
#error "pykov reads the internals of pybind11 2.11.1 (its instances, keep-alive ties, function records and dispatch): check every function of this header against the pybind11 in use before changing the version"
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

// Takes the instance out of pybind11's registry of instances by native
// object: a call that returns one of its native objects from then on gets a
// new instance. Its end (deallocate) then skips the registration.
inline void unregister(PyObject* object) {
    pybind11::detail::instance* self = instanceOf(object);
    for (pybind11::detail::value_and_holder& v : pybind11::detail::values_and_holders(self)) {
        if (!v || !v.instance_registered()) continue;
        pybind11::detail::deregister_instance(self, v.value_ptr(), v.type);
        v.set_instance_registered(false);
    }
}

// pybind11's own end of an instance: its native object (when it owns it),
// its registration (unless unregister ran), its weak references and then
// its ties.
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

// Arguments of a refused call. pybind11 tries the overloads whose parameter
// count matches the call's arguments in a fixed order: with more than one
// overload, each once without conversion and then again those with a
// parameter besides self; a single overload once. When every try is refused
// it builds its TypeError from the tuple of arguments it was given, naming
// each argument by its repr. nameRefusedArgumentsBy puts an entry before the
// function object's, which hands pybind11 a tuple of the call's own, and a
// call before each overload's, which counts the refusals: the last refusal
// puts stand-ins in place of the arguments in that tuple. When no overload
// matches the count, or keywords are given (which none of these takes),
// nothing is tried and pybind11 gets the stand-ins from the start.
namespace detail {

// A new reference to the object that names object in the TypeError; null
// to keep object.
using StandIn = PyObject* (*)(PyObject* object);

// An overload's own call, the first overload of its function object, and
// that object's entry before nameRefusedArgumentsBy.
struct Overload {
    pybind11::handle (*impl)(pybind11::detail::function_call&);
    const pybind11::detail::function_record* first;
    PyCFunctionWithKeywords entry;
};

inline std::unordered_map<const pybind11::detail::function_record*, Overload>& overloads() {
    static auto* all = new std::unordered_map<const pybind11::detail::function_record*, Overload>();
    return *all;
}

inline StandIn& standIn() {
    static StandIn standIn = nullptr;
    return standIn;
}

// A call being dispatched on this thread, with the refusals to come before
// no overload is left.
struct Refusals {
    const pybind11::detail::function_record* first;
    PyObject* args;  // the tuple pybind11 dispatches: the call's own
    std::size_t left;
    Refusals* outer;
};

inline Refusals*& currentRefusals() {
    static thread_local Refusals* current = nullptr;
    return current;
}

// Keeps the error pending on this thread (which pybind11 gives its TypeError
// as the cause) while stand-ins are made, and drops their own errors.
class PendingError {
public:
    PendingError() { PyErr_Fetch(&m_type, &m_value, &m_traceback); }
    ~PendingError() {
        PyErr_Clear();
        PyErr_Restore(m_type, m_value, m_traceback);
    }
    PendingError(const PendingError&) = delete;
    PendingError& operator=(const PendingError&) = delete;

private:
    PyObject* m_type = nullptr;
    PyObject* m_value = nullptr;
    PyObject* m_traceback = nullptr;
};

// Puts stand-ins in place of the items of args, a tuple only this call
// holds, from first on.
inline void putStandIns(PyObject* args, Py_ssize_t first) {
    const PendingError pending;
    for (Py_ssize_t i = first; i < PyTuple_GET_SIZE(args); ++i) {
        PyObject* item = PyTuple_GET_ITEM(args, i);
        if (PyObject* shown = standIn()(item)) {
            PyTuple_SET_ITEM(args, i, shown);
            Py_DECREF(item);
        }
        PyErr_Clear();
    }
}

// A new dictionary of the keys of kwargs and their values' stand-ins.
inline PyObject* standInKeywords(PyObject* kwargs) {
    const PendingError pending;
    PyObject* shown = PyDict_New();
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    for (Py_ssize_t i = 0; shown && PyDict_Next(kwargs, &i, &key, &value);) {
        PyObject* standing = standIn()(value);
        PyErr_Clear();
        if (PyDict_SetItem(shown, key, standing ? standing : value) != 0) Py_CLEAR(shown);
        Py_XDECREF(standing);
    }
    return shown;
}

// A new tuple of the items of args.
inline PyObject* ownCopy(PyObject* args) {
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    PyObject* copy = PyTuple_New(n);
    for (Py_ssize_t i = 0; copy && i < n; ++i) {
        PyObject* item = PyTuple_GET_ITEM(args, i);
        Py_INCREF(item);
        PyTuple_SET_ITEM(copy, i, item);
    }
    return copy;
}

// How many tries of an overload pybind11 makes when each is refused.
inline std::size_t plannedTries(const pybind11::detail::function_record* first, Py_ssize_t count, PyObject* kwargs) {
    if (kwargs && PyDict_GET_SIZE(kwargs) != 0) return 0;
    const bool overloaded = first->next != nullptr;
    std::size_t tries = 0;
    for (const pybind11::detail::function_record* r = first; r; r = r->next) {
        if (static_cast<std::size_t>(count) != r->nargs_pos) continue;
        ++tries;
        if (overloaded && r->nargs_pos > (r->is_method ? 1u : 0u)) ++tries;
    }
    return tries;
}

inline pybind11::handle tryOverload(pybind11::detail::function_call& call) {
    const Overload& overload = overloads().at(&call.func);
    Refusals* refusals = currentRefusals();
    const auto refused = [&] {
        if (refusals && refusals->first == overload.first && refusals->left > 0 && --refusals->left == 0)
            putStandIns(refusals->args, refusals->first->is_constructor ? 1 : 0);
    };
    pybind11::handle result;
    try {
        result = overload.impl(call);
    } catch (const pybind11::reference_cast_error&) {
        refused();
        throw;  // a refusal to pybind11
    }
    if (result.ptr() == PYBIND11_TRY_NEXT_OVERLOAD) refused();
    return result;
}

inline PyObject* dispatchWithStandIns(PyObject* record, PyObject* args, PyObject* kwargs) {
    const auto* first = static_cast<const pybind11::detail::function_record*>(
        PyCapsule_GetPointer(record, pybind11::detail::get_function_record_capsule_name()));
    if (!first) return nullptr;
    const PyCFunctionWithKeywords entry = overloads().at(first).entry;
    const std::size_t tries = plannedTries(first, PyTuple_GET_SIZE(args), kwargs);
    PyObject* own = ownCopy(args);
    if (!own) return nullptr;
    PyObject* result = nullptr;
    if (tries == 0) {
        putStandIns(own, first->is_constructor ? 1 : 0);
        PyObject* keywords = kwargs ? standInKeywords(kwargs) : nullptr;
        if (!kwargs || keywords) result = entry(record, own, keywords);
        Py_XDECREF(keywords);
    } else {
        Refusals refusals{first, own, tries, currentRefusals()};
        currentRefusals() = &refusals;
        struct Restore {
            Refusals* outer;
            ~Restore() { currentRefusals() = outer; }
        } restore{refusals.outer};
        result = entry(record, own, kwargs);
    }
    Py_DECREF(own);
    return result;
}

// Whether pybind11's tries can be planned: parameters declared without
// names, defaults or variable arguments.
inline bool plannable(const pybind11::detail::function_record* first) {
    for (const pybind11::detail::function_record* r = first; r; r = r->next) {
        if (!r->args.empty() || r->has_args || r->has_kwargs || r->is_operator || r->nargs_pos != r->nargs ||
            r->nargs_pos_only != 0)
            return false;
    }
    return true;
}

}  // namespace detail

// Makes pybind11 name each argument of a call that function refuses (a
// function object of pybind11's, or a method over one) by standIn(argument)
// in its TypeError, instead of by the argument itself; a call that an
// overload takes runs as before. One standIn serves every function. Nothing
// when function is no such object or declares parameters with names,
// defaults or variable arguments.
inline void nameRefusedArgumentsBy(pybind11::handle function, detail::StandIn standIn) {
    function = pybind11::detail::get_function(function);
    if (!function || !PyCFunction_Check(function.ptr())) return;
    PyObject* record = PyCFunction_GET_SELF(function.ptr());
    if (!record || !PyCapsule_IsValid(record, pybind11::detail::get_function_record_capsule_name())) return;
    auto* first = static_cast<pybind11::detail::function_record*>(
        PyCapsule_GetPointer(record, pybind11::detail::get_function_record_capsule_name()));
    PyMethodDef* method = reinterpret_cast<PyCFunctionObject*>(function.ptr())->m_ml;
    const auto entry = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(detail::dispatchWithStandIns));
    if (method->ml_meth == entry || !detail::plannable(first)) return;
    detail::standIn() = standIn;
    const auto before = reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)()>(method->ml_meth));
    for (pybind11::detail::function_record* r = first; r; r = r->next) {
        detail::overloads()[r] = detail::Overload{r->impl, first, before};
        r->impl = detail::tryOverload;
    }
    method->ml_meth = entry;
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
