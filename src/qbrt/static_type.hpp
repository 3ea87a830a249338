// Static classes made ready so that a readying that fails leaves nothing a
// later start builds on.
//
// PyType_Ready keeps what it made when it fails half-way: the class dict with
// some of its descriptors, the bases and the MRO, the slots inherited so far;
// called again, it goes on from there (it keeps the dict it finds). CPython
// 3.13.0's dict setdefault, which readying fills the dict with, even reports
// success when its resize fails, counting an entry it never stored: the next
// resize of that dict, in the same readying or in the next start's, reads past
// the entries and crashes. So each class is readied into a dict sized for all
// that readying puts in it (no resize while the interpreter fills it), and a
// readying that fails puts the class back as the module first made it,
// dropping what the attempt built, so the next start readies it from scratch.
#pragma once
#include <Python.h>
#include "errors.hpp"

namespace qbrt {

namespace detail {

// Room for what readying puts in the dict: the class's getset, member and
// method rows, and the slot wrappers and __doc__ (a few dozen at most for our
// classes; a class that needs more only resizes).
inline Py_ssize_t ready_dict_room(const PyTypeObject &type) {
    Py_ssize_t n = 64;
    for (const PyGetSetDef *g = type.tp_getset; g && g->name; ++g) ++n;
    for (const PyMemberDef *m = type.tp_members; m && m->name; ++m) ++n;
    for (const PyMethodDef *m = type.tp_methods; m && m->ml_name; ++m) ++n;
    return n;
}

// `type` as `pristine` holds it again, but for what belongs to the object
// itself rather than to its readying: the header (reference count, metatype)
// and the weak references and subclasses that name it. The dict, bases and
// MRO the attempt made (not any the module gave the class) are released after
// the class no longer points at them.
QB_COLD inline void unready(PyTypeObject &type, const PyTypeObject &pristine) {
    // attribute caches keyed by the attempt's version tag go stale with it
    PyType_Modified(&type);
    PyObject *made[] = {type.tp_mro, type.tp_bases, type.tp_dict};
    const PyObject *given[] = {pristine.tp_mro, pristine.tp_bases, pristine.tp_dict};
    const PyVarObject head = type.ob_base;
    PyObject *weaklist = type.tp_weaklist;
    void *subclasses = type.tp_subclasses;
    type = pristine;
    type.ob_base = head;
    type.tp_weaklist = weaklist;
    type.tp_subclasses = subclasses;
    // released last: the class is whole again before anything it held goes
    for (size_t i = 0; i < 3; ++i)
        if (made[i] != given[i]) Py_XDECREF(made[i]);
}

}  // namespace detail

// Readies the static class `*T` once for the process: 0, or -1 with the error
// and the class as it was before the attempt. Every static class of the
// modules is readied through this, never by PyType_Ready directly. (A pointer,
// not a reference, as the parameter: g++ 12 crashes on a reference to a class
// template's static member.)
template <PyTypeObject *T>
inline int ready_static_type() {
    if (T->tp_flags & Py_TPFLAGS_READY) return 0;
    // taken at the first attempt, before the interpreter has touched the class
    // (copied by hand: a static made from *T would need a guard, out of line
    // in libstdc++)
    static PyTypeObject pristine;
    static bool taken = false;
    if (!taken) {
        pristine = *T;
        taken = true;
    }
    if (!T->tp_dict) {
        T->tp_dict = dict_new_presized(detail::ready_dict_room(*T));
        if (!T->tp_dict) return -1;
    }
    int r = PyType_Ready(T);
    // 3.13.0 can return 0 with the setdefault's MemoryError pending: a failure too
    if (QB_LIKELY(r == 0 && !PyErr_Occurred())) return 0;
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "PyType_Ready failed without an exception");
    detail::unready(*T, pristine);
    return -1;
}

}  // namespace qbrt
