#pragma once
// The TypeError of a call whose arguments fit no signature, of bounded size.
//
// pybind11 names each argument of such a call by its repr, so a list of ten
// million floats made a message of 50 MB that took seconds to build. Once
// install() has run, each argument is named by its repr cut to kReprLimit
// characters, with "..." where it was cut; everything else in the message
// (the signature lines, keyword arguments, a cause) is pybind11's own, and
// calls whose arguments fit run as before. Lists and tuples are rendered
// only as far as the limit reaches, so building the message takes no longer
// for a longer list. Building a message never builds another: a call
// refused while the arguments of a refused call are being named (by a repr
// that itself makes a call that does not fit) names each of its own
// arguments by "<", its class name and " object>", asking no repr.

#include <pybind11/pybind11.h>

namespace pykov::module {

class ArgumentErrors {
public:
    // Characters of one argument's repr in the message.
    static constexpr Py_ssize_t kReprLimit = 300;

    // Applies to every callable of the module and of its classes; runs once
    // the module holds all of them. Callables whose parameters are declared
    // with names, defaults or variable arguments keep pybind11's message.
    static void install(pybind11::module_& m);

    // repr(object) when it has at most limit characters, else its first
    // limit characters and "..."; "<repr raised Error>" (pybind11's text)
    // when a repr that this takes raises. A list or tuple nested deeper than
    // a whole repr may go still shows its first limit characters. An
    // instance of a bound class that holds no native object (made with
    // __new__ alone) shows as "<", its class name and " object, not
    // initialised>", and its repr, which would be refused, is not asked.
    static pybind11::str boundedRepr(pybind11::handle object, Py_ssize_t limit);
};

}  // namespace pykov::module
