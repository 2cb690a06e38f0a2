// Each argument of a refused call is named by a stand-in
// (internals::nameRefusedArgumentsBy): a str whose repr is the text itself,
// holding the argument's bounded repr.

#include "pykov/module/ArgumentErrors.h"

#include "pykov/module/Pybind11Internals.h"

namespace py = pybind11;

namespace pykov::module {

namespace {

// The type of the stand-ins (never freed, as the module's classes).
PyObject* g_shownAs = nullptr;

// The text of a repr being built, in pieces, and its length in characters.
struct Text {
    py::list pieces;
    Py_ssize_t length = 0;

    void add(const py::str& piece) {
        length += PyUnicode_GET_LENGTH(piece.ptr());
        pieces.append(piece);
    }
};

void appendRepr(py::handle object, Text& text, Py_ssize_t limit);

// The repr of a list or a tuple, as CPython writes it, up to the first item
// that takes the text beyond limit.
void appendItems(py::handle sequence, bool isList, Text& text, Py_ssize_t limit) {
    PyObject* const s = sequence.ptr();
    const int entered = Py_ReprEnter(s);
    if (entered < 0) throw py::error_already_set();
    if (entered > 0) {
        text.add(py::str(isList ? "[...]" : "(...)"));
        return;
    }
    struct Leave {
        PyObject* s;
        ~Leave() { Py_ReprLeave(s); }
    } leave{s};
    text.add(py::str(isList ? "[" : "("));
    Py_ssize_t i = 0;
    // A list may change while its items' reprs run: its size is read again.
    for (; text.length <= limit && i < (isList ? PyList_GET_SIZE(s) : PyTuple_GET_SIZE(s)); ++i) {
        if (i > 0) text.add(py::str(", "));
        const py::object item = py::reinterpret_borrow<py::object>(isList ? PyList_GET_ITEM(s, i) : PyTuple_GET_ITEM(s, i));
        if (Py_EnterRecursiveCall(" while getting the repr of an object")) throw py::error_already_set();
        struct Recursion {
            ~Recursion() { Py_LeaveRecursiveCall(); }
        } recursion;
        appendRepr(item, text, limit);
    }
    if (text.length > limit) return;
    if (!isList && i == 1) text.add(py::str(","));
    text.add(py::str(isList ? "]" : ")"));
}

// "<" the class name and " object, not initialised>": the name of an
// instance that holds no native object, whose repr would be refused.
py::str notInitialised(PyObject* object) {
    const auto name = py::reinterpret_steal<py::str>(
        PyUnicode_FromFormat("<%s object, not initialised>", Py_TYPE(object)->tp_name));
    if (!name) throw py::error_already_set();
    return name;
}

void appendRepr(py::handle object, Text& text, Py_ssize_t limit) {
    PyObject* const o = object.ptr();
    if (!internals::isConstructed(object)) return text.add(notInitialised(o));
    if (PyList_CheckExact(o)) return appendItems(object, true, text, limit);
    if (PyTuple_CheckExact(o)) return appendItems(object, false, text, limit);
    // The characters that still count, and one more to show the cut.
    const Py_ssize_t room = limit - text.length + 1;
    py::object shown = py::reinterpret_borrow<py::object>(object);
    if (PyUnicode_CheckExact(o) && PyUnicode_GET_LENGTH(o) > room)
        shown = py::reinterpret_steal<py::object>(PyUnicode_Substring(o, 0, room));
    else if (PyBytes_CheckExact(o) && PyBytes_GET_SIZE(o) > room)
        shown = py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(PyBytes_AS_STRING(o), room));
    else if (PyByteArray_CheckExact(o) && PyByteArray_GET_SIZE(o) > room)
        shown = py::reinterpret_steal<py::object>(PyByteArray_FromStringAndSize(PyByteArray_AS_STRING(o), room));
    if (!shown) throw py::error_already_set();
    text.add(py::repr(shown));
}

// Whether this thread is making stand-ins. A call refused meanwhile (a
// repr that makes a call that does not fit) names its arguments by their
// class alone: an error text is never built inside another.
thread_local bool t_makingStandIns = false;

// A stand-in for object, whose repr is object's bounded repr ("<" its class
// name and " object>" while this thread makes stand-ins already); null (with
// the error set) when it cannot be made.
PyObject* standIn(PyObject* object) {
    if (t_makingStandIns) {
        PyObject* text = PyUnicode_FromFormat("<%s object>", Py_TYPE(object)->tp_name);
        PyObject* shown = text ? PyObject_CallOneArg(g_shownAs, text) : nullptr;
        Py_XDECREF(text);
        return shown;
    }
    t_makingStandIns = true;
    struct Made {
        ~Made() { t_makingStandIns = false; }
    } made;
    try {
        const py::str text = ArgumentErrors::boundedRepr(object, ArgumentErrors::kReprLimit);
        return PyObject_CallOneArg(g_shownAs, text.ptr());
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

py::str ArgumentErrors::boundedRepr(py::handle object, Py_ssize_t limit) {
    Text text;
    try {
        appendRepr(object, text, limit);
    } catch (const py::error_already_set&) {
        return py::str("<repr raised Error>");
    }
    const auto whole = py::reinterpret_steal<py::str>(PyUnicode_Join(py::str("").ptr(), text.pieces.ptr()));
    if (!whole) throw py::error_already_set();
    if (PyUnicode_GET_LENGTH(whole.ptr()) <= limit) return whole;
    const auto cut = py::reinterpret_steal<py::str>(PyUnicode_Substring(whole.ptr(), 0, limit));
    if (!cut) throw py::error_already_set();
    const auto shown = py::reinterpret_steal<py::str>(PyUnicode_Concat(cut.ptr(), py::str("...").ptr()));
    if (!shown) throw py::error_already_set();
    return shown;
}

void ArgumentErrors::install(py::module_& m) {
    if (!g_shownAs) {
        const py::module_ builtins = py::module_::import("builtins");
        const py::object str = builtins.attr("str");
        py::dict members;
        members["__repr__"] = str.attr("__str__");
        members["__slots__"] = py::tuple();
        g_shownAs = builtins.attr("type")("ArgumentText", py::make_tuple(str), members).release().ptr();
    }
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    for (Py_ssize_t i = 0; PyDict_Next(PyModule_GetDict(m.ptr()), &i, &key, &value);) {
        internals::nameRefusedArgumentsBy(value, standIn);
        if (!PyType_Check(value)) continue;
        PyObject* member = nullptr;
        for (Py_ssize_t j = 0; PyDict_Next(reinterpret_cast<PyTypeObject*>(value)->tp_dict, &j, &key, &member);)
            internals::nameRefusedArgumentsBy(member, standIn);
    }
}

}  // namespace pykov::module
