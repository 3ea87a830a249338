// Error builders with the system's fixed messages, and traceback entries.
// All are cold and out of line: they only run on failure paths.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include "compat.hpp"

#define QB_LIKELY(x) __builtin_expect(!!(x), 1)
#define QB_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define QB_COLD [[gnu::cold, gnu::noinline]]

namespace qbrt {

// Adds a traceback entry named by a dotted function name ("pkg.mod.func").
QB_COLD inline void add_traceback(const char *dotted, const char *file) {
    _PyTraceback_Add(dotted, file, 0);
}

QB_COLD inline void raise_arg_type(const char *argname, PyTypeObject *expected, PyObject *got) {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
                 argname, expected->tp_name, Py_TYPE(got)->tp_name);
}

QB_COLD inline void raise_arg_none(const char *argname) {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' must not be None", argname);
}

// "Expected tuple, got list": the attribute and state setters' type error.
QB_COLD inline void raise_expected(const char *what, PyObject *got) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", what, Py_TYPE(got)->tp_name);
}

QB_COLD inline void raise_cannot_convert(PyObject *got, PyTypeObject *to) {
    PyErr_Format(PyExc_TypeError, "Cannot convert %.200s to %.200s", Py_TYPE(got)->tp_name, to->tp_name);
}

QB_COLD inline void raise_name_error(PyObject *name) {
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
}

QB_COLD inline void raise_not_subscriptable_none() {
    PyErr_SetString(PyExc_TypeError, "'NoneType' object is not subscriptable");
}

QB_COLD inline void raise_none_has_no_attribute(const char *attr) {
    PyErr_Format(PyExc_AttributeError, "'NoneType' object has no attribute '%.30s'", attr);
}

// A tuple shorter than a record needs: refused before anything is read.
QB_COLD inline void raise_short_tuple(Py_ssize_t need, Py_ssize_t got) {
    PyErr_Format(PyExc_TypeError, "tuple of at least %zd items expected, got %zd", need, got);
}

// Argument type test: exact type, or a subclass unless `exact`, or None if allowed.
inline bool arg_type_ok(PyObject *obj, PyTypeObject *type, bool none_allowed, const char *name,
                        bool exact) {
    if (QB_LIKELY(Py_IS_TYPE(obj, type) || (none_allowed && obj == Py_None))) return true;
    if (!exact && PyType_IsSubtype(Py_TYPE(obj), type)) return true;
    raise_arg_type(name, type, obj);
    return false;
}

}  // namespace qbrt
