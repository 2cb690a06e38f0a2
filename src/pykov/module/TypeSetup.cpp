#include "pykov/module/TypeSetup.h"

#include "pykov/module/Pybind11Internals.h"

namespace pykov::module {

namespace {

int traverse(PyObject* self, visitproc visit, void* arg) {
    // Instances of a heap type hold a reference to it.
    Py_VISIT(Py_TYPE(self));
    return internals::visitTied(self, visit, arg);
}

int clear(PyObject* self) {
    if (internals::ownsNative(self)) internals::untieAll(self);
    return 0;
}

void deallocate(PyObject* self) {
    // The trashcan keeps untracked objects on its deferred list.
    PyObject_GC_UnTrack(self);
    // The end has begun and may be deferred: nothing returns this instance
    // again (a native call returning its object meanwhile makes a new one).
    internals::unregister(self);
    Py_TRASHCAN_BEGIN(self, deallocate)
    internals::deallocate(self);
    Py_TRASHCAN_END
}

}  // namespace

void setUpType(PyHeapTypeObject* heapType) {
    PyTypeObject* type = &heapType->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = traverse;
    type->tp_clear = clear;
    type->tp_dealloc = deallocate;
}

}  // namespace pykov::module
