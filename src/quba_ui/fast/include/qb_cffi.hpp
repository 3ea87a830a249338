// cffi's data object head, the one home of its layout (qbrt/compat.hpp lists
// it with the interpreter's privates): cffi has no C API, and the bridge
// copies the raylib binding's records from their memory. Every other file
// reads the head through these functions.
#pragma once
#include <Python.h>
#include <cstring>
#include "qbrt/errors.hpp"

namespace qb_raylib {

// The prefix every cffi data object shares: its C type object and the
// address of its record (for a pointer object, the address it holds).
struct CDataHead {
    PyObject_HEAD
    PyObject *c_type;
    char *c_data;
};

// Both reads are pure: GCC's branch heuristics then take them for the loads
// they are, not for calls with effects, and lay out the callers' branches as
// for a plain field read.

// The C type object of the cffi data object `obj`.
[[gnu::always_inline, gnu::pure]] inline PyObject *cdata_type(PyObject *obj) {
    return reinterpret_cast<const CDataHead *>(obj)->c_type;
}
// The address of its record, or the address a pointer object holds.
[[gnu::always_inline, gnu::pure]] inline char *cdata_data(PyObject *obj) {
    return reinterpret_cast<const CDataHead *>(obj)->c_data;
}

// Whether instances of `t` are large enough to start with the head.
inline bool holds_cdata_head(PyTypeObject *t) {
    return t->tp_basicsize >= static_cast<Py_ssize_t>(sizeof(CDataHead));
}

// Whether `obj` is a cffi data object of any kind (its type one of
// _cffi_backend's own, which all start with CDataHead). The first character
// of the type's name rules out nearly every other object without a call.
inline bool is_cdata(PyObject *obj) {
    static constexpr char kPrefix[] = "_cffi_backend.";
    PyTypeObject *t = Py_TYPE(obj);
    if (QB_LIKELY(t->tp_name[0] != '_') || std::strncmp(t->tp_name, kPrefix, sizeof kPrefix - 1) != 0) return false;
    for (; t; t = t->tp_base)
        if (!(t->tp_flags & Py_TPFLAGS_HEAPTYPE) && std::strcmp(t->tp_name, "_cffi_backend._CDataBase") == 0)
            return holds_cdata_head(t);
    return false;
}

}  // namespace qb_raylib
