#pragma once
// The one type setup of every class of the module (pybind11's
// custom_type_setup), which lets Python's cycle collector see the keep-alive
// ties: an instance is tracked by the collector, its traverse visits the
// objects it ties (and its type), and its clear drops those ties. A loop of
// ties, or of ties and Python attributes (a node object holding its model in
// an attribute of a Python subclass), so goes at the next collection.
//
// An instance that does not own its native object (the object
// Model.getRootTransform returns) keeps its ties when cleared: the model it
// ties owns that object, and must outlive the instance that points to it.
// Every loop through such an instance also runs through instances that own
// theirs, whose clear breaks it.
//
// An instance ends through the interpreter's deferred deallocation (the
// "trashcan"): releasing a long chain of tied objects, one keeping the next
// alive, ends them one after the other instead of one inside the other, so
// it never overflows the stack, on any thread. An instance whose end has
// begun is never returned again, deferred or not: it leaves pybind11's
// registry of instances first, so a call that returns its native object
// meanwhile (Model.getRootTransform, from a __del__ or another thread) gets
// a new instance, tied as every returned object is.

#include <Python.h>

namespace pykov::module {

// Installs the collector support on a new bound class, before it is readied.
void setUpType(PyHeapTypeObject* type);

}  // namespace pykov::module
