// Attribute reads on hot paths. An interned name is passed straight to the
// type's own lookup, skipping PyObject_GetAttr's wrapper; a failure is made
// to look exactly as PyObject_GetAttr leaves it.
#pragma once
#include "errors.hpp"

namespace qbrt {

namespace detail {

// PyObject_GetAttr records the object and the name on an AttributeError (the
// interpreter's "did you mean" hints read them); so do we.
QB_COLD inline void attribute_error_context(PyObject *obj, PyObject *name) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return;
    PyObject *exc = PyErr_GetRaisedException();
    auto *ae = reinterpret_cast<PyAttributeErrorObject *>(exc);
    if (PyErr_GivenExceptionMatches(exc, PyExc_AttributeError) && !ae->name && !ae->obj) {
        ae->name = Py_NewRef(name);
        ae->obj = Py_NewRef(obj);
    }
    PyErr_SetRaisedException(exc);
}

}  // namespace detail

// New reference to obj.<name>, or null with the error set. `name` must be an
// exact str (our interned constants are).
inline PyObject *get_attr(PyObject *obj, PyObject *name) {
    getattrofunc getattro = Py_TYPE(obj)->tp_getattro;
    if (QB_UNLIKELY(!getattro)) return PyObject_GetAttr(obj, name);
    PyObject *v = getattro(obj, name);
    if (QB_UNLIKELY(!v)) detail::attribute_error_context(obj, name);
    return v;
}

}  // namespace qbrt
