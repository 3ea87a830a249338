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
    if (PyErr_GivenExceptionMatches(exc, PyExc_AttributeError)) attribute_error_note(exc, obj, name);
    PyErr_SetRaisedException(exc);
}

}  // namespace detail

// True when reading `name` from an exact instance of `type` is the type's own
// C getter or member: the class cannot change, its lookup is the generic one
// and the descriptor is its own. Such a read can be taken from the record.
inline bool plain_attribute(PyTypeObject *type, PyObject *name) {
    if (!PyType_HasFeature(type, Py_TPFLAGS_IMMUTABLETYPE) || type->tp_getattro != PyObject_GenericGetAttr)
        return false;
    PyObject *d = type_lookup(type, name);
    return d && (Py_IS_TYPE(d, &PyGetSetDescr_Type) || Py_IS_TYPE(d, &PyMemberDescr_Type)) &&
           PyDescr_TYPE(d) == type;
}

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
