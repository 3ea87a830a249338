// Argument parsing for vectorcall entry points (positional-or-keyword
// parameters), with the interpreter's generic messages. Parameters are
// described statically; keyword names are interned on first use and matched
// by identity before equality. Nothing is allocated per call.
#pragma once
#include <Python.h>
#include "errors.hpp"

namespace qbrt {

inline constexpr int kMaxParams = 8;

struct Params {
    const char *func;                 // the name shown in messages
    const char *names[kMaxParams];    // parameter names in order
    int count;                        // number of parameters
    int required;                     // the first `required` have no default
    mutable PyObject *interned[kMaxParams] = {};
};

namespace detail {

QB_COLD inline void raise_argtuple(const char *func, bool exact, Py_ssize_t min, Py_ssize_t max,
                                   Py_ssize_t found) {
    Py_ssize_t expected;
    const char *more_or_less;
    if (found < min) {
        expected = min;
        more_or_less = "at least";
    } else {
        expected = max;
        more_or_less = "at most";
    }
    if (exact) more_or_less = "exactly";
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", func,
                 more_or_less, expected, (expected == 1) ? "" : "s", found);
}

// All names or none: a later call trusts the table once the last entry is set.
inline bool intern_names(const Params &p) {
    if (p.count == 0 || p.interned[p.count - 1]) return true;
    PyObject *made[kMaxParams] = {};
    for (int i = 0; i < p.count; ++i) {
        made[i] = PyUnicode_InternFromString(p.names[i]);
        if (!made[i]) {
            for (int j = 0; j < i; ++j) Py_DECREF(made[j]);
            return false;
        }
    }
    for (int i = 0; i < p.count; ++i) p.interned[i] = made[i];
    return true;
}

// Index of the parameter named by `key`, or -1.
inline int match_keyword(const Params &p, PyObject *key) {
    for (int i = 0; i < p.count; ++i)
        if (p.interned[i] == key) return i;
    for (int i = 0; i < p.count; ++i)
        if (PyUnicode_Compare(p.interned[i], key) == 0) return i;
    return -1;
}

QB_COLD inline int parse_slow(const Params &p, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                              PyObject **out) {
    const bool exact = p.required == p.count;
    if (nargs > p.count) {
        raise_argtuple(p.func, exact, p.required, p.count, nargs);
        return -1;
    }
    if (!intern_names(p)) return -1;
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    PyObject *const *kwvalues = args + nargs;
    for (int k = 0; k < nkw; ++k)
        if (!PyUnicode_Check(PyTuple_GET_ITEM(kwnames, k))) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", p.func);
            return -1;
        }
    Py_ssize_t used = 0;
    for (int i = static_cast<int>(nargs); i < p.count; ++i) {
        PyObject *found = nullptr;
        for (Py_ssize_t k = 0; k < nkw && !found; ++k)
            if (PyTuple_GET_ITEM(kwnames, k) == p.interned[i]) found = kwvalues[k];
        for (Py_ssize_t k = 0; k < nkw && !found; ++k)
            if (PyUnicode_Compare(PyTuple_GET_ITEM(kwnames, k), p.interned[i]) == 0) found = kwvalues[k];
        if (found) {
            out[i] = found;
            ++used;
        } else if (i < p.required) {
            raise_argtuple(p.func, exact, p.required, p.count, i);
            return -1;
        }
    }
    if (used < nkw) {
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            PyObject *key = PyTuple_GET_ITEM(kwnames, k);
            int idx = match_keyword(p, key);
            if (idx < 0) {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", p.func, key);
                return -1;
            }
            if (idx < nargs) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", p.func,
                             key);
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace detail

// Fills out[0..count) from a vectorcall; parameters with defaults must be
// pre-filled by the caller. Returns false with the generic error set.
template <int N>
inline bool parse_args(const Params &p, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                       PyObject *(&out)[N]) {
    static_assert(N <= kMaxParams);
    if (QB_LIKELY(kwnames == nullptr && nargs == N)) {
        for (int i = 0; i < N; ++i) out[i] = args[i];
        return true;
    }
    if (kwnames == nullptr && nargs >= p.required && nargs <= N) {
        for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
        return true;
    }
    int r = detail::parse_slow(p, args, nargs, kwnames, out);
    QB_ASSERT_CONVENTION(r < 0);
    return r == 0;
}

// The parser's work when the arguments are not simply given by position:
// keywords, or a count out of range (an error). `out` holds the defaults.
template <int N>
QB_COLD inline bool parse_laid_out(const Params &p, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                                   PyObject *(&out)[N]) {
    static_assert(N <= kMaxParams);
    int r = detail::parse_slow(p, args, nargs, kwnames, out);
    QB_ASSERT_CONVENTION(r < 0);
    return r == 0;
}

// A parameter list of none that still reports counts ("takes exactly 0
// positional arguments (1 given)", "got an unexpected keyword argument").
inline bool parse_counted_none(const Params &p, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (QB_LIKELY(nargs == 0 && (kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0))) return true;
    PyObject *unused[1] = {};
    int r = detail::parse_slow(p, args, nargs, kwnames, unused);
    QB_ASSERT(r < 0);
    return r == 0;
}

// Calls f(stack, nargs, kwnames) with the tuple and dict of a tp_init or
// tp_call call laid out as a vectorcall. The keyword values are borrowed from
// the call's own dict, which the caller keeps alive.
template <class F>
inline PyObject *with_call_stack(PyObject *args, PyObject *kwds, F &&f) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    const Py_ssize_t nkw = kwds ? PyDict_GET_SIZE(kwds) : 0;
    PyObject *const *items = &PyTuple_GET_ITEM(args, 0);
    if (nkw == 0) return f(items, nargs, nullptr);
    PyObject *small[8];
    PyObject **stack = nargs + nkw <= 8 ? small : PyMem_New(PyObject *, nargs + nkw);
    if (!stack) return PyErr_NoMemory();
    PyObject *r = nullptr;
    PyObject *kwnames = PyTuple_New(nkw);
    if (kwnames) {
        for (Py_ssize_t i = 0; i < nargs; ++i) stack[i] = items[i];
        Py_ssize_t pos = 0, k = 0;
        PyObject *key, *value;
        while (PyDict_Next(kwds, &pos, &key, &value)) {
            PyTuple_SET_ITEM(kwnames, k, Py_NewRef(key));
            stack[nargs + k++] = value;
        }
        r = f(stack, nargs, kwnames);
        Py_DECREF(kwnames);
    }
    if (stack != small) PyMem_Free(stack);
    return r;
}

// For functions without parameters: keywords are refused first, then arguments.
inline bool parse_no_args(const char *func, Py_ssize_t nargs, PyObject *kwnames) {
    if (QB_LIKELY(nargs == 0 && (kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0))) return true;
    if (kwnames && PyTuple_GET_SIZE(kwnames)) {
        PyErr_Format(PyExc_TypeError, "%.200s() %s", func, "takes no keyword arguments");
        return false;
    }
    PyErr_Format(PyExc_TypeError, "%.200s() %s (%zd given)", func, "takes no arguments", nargs);
    return false;
}

}  // namespace qbrt
