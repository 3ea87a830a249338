// The instance side of the native classes: casts between an object and its
// record, the override check of overridable slots, and deallocation.
#pragma once
#include <Python.h>
#include "function.hpp"

namespace qbrt {

// The record of an object known to be a T (or a subclass); no check.
template <class T>
inline T *as(PyObject *o) {
    return reinterpret_cast<T *>(o);
}

// The object a record heads.
template <class T>
inline PyObject *as_object(T *record) {
    return reinterpret_cast<PyObject *>(record);
}

namespace detail {

inline PyObject *attribute(PyObject *self, PyObject *name) { return PyObject_GetAttr(self, name); }
inline PyObject *attribute(PyObject *self, const char *name) { return PyObject_GetAttrString(self, name); }

// Our own method: the package's function object with that body, or a builtin
// method over that C function.
inline bool is_ours(PyObject *method, Impl body) { return is_same_function(method, body); }
inline bool is_ours(PyObject *method, PyCFunction body) {
    return PyCFunction_Check(method) && PyCFunction_GET_FUNCTION(method) == body;
}

}  // namespace detail

// The override check of a slot called with dispatch flag 0: `self.<name>`,
// found as Python finds it (instance dict, then the class), is either our own
// method (0: run the native body) or an override (1: a new reference to it,
// bound, in *out, for the caller to call). -1 when the lookup fails. Callers
// skip the check first where no override can exist.
template <class Name, class Body>
inline int find_override(PyObject *self, Name name, Body ours, PyObject **out) {
    *out = nullptr;
    PyObject *method = detail::attribute(self, name);
    if (!method) return -1;
    if (detail::is_ours(method, ours)) {
        Py_DECREF(method);
        return 0;
    }
    *out = method;
    return 1;
}

// tp_dealloc of a GC class, in the interpreter's order: the finaliser (when
// this is the class's own dealloc: a Python subclass finalises in its own
// before it reaches ours; a resurrected object stops here), untracking,
// `release` (the fields), and the memory. `release` runs no code that can see
// the object. Static classes only: a heap subclass's dealloc releases its
// class itself.
template <class Release>
inline void dealloc_object(PyObject *o, destructor own, Release release) {
    PyTypeObject *type = Py_TYPE(o);
    if (type->tp_finalize && type->tp_dealloc == own && !PyObject_GC_IsFinalized(o)) {
        if (PyObject_CallFinalizerFromDealloc(o) < 0) return;  // resurrected
    }
    PyObject_GC_UnTrack(o);
    release(o);
    Py_TYPE(o)->tp_free(o);
}

}  // namespace qbrt
