// One source for CPython 3.12 to 3.15, and the one home of the interpreter's
// private calls and layout reads: every other file calls the wrappers below
// (tools/check_rules.py, rule "private", holds it).
//
// Public names first: 3.13's PyObject_GetOptionalAttr is 3.12's
// _PyObject_LookupAttr under another name, 3.13's PyWeakref_GetRef does what
// PyWeakref_GetObject did without handing out a borrowed reference, and
// 3.14's PyLong_GetSign is the public form of _PyLong_Sign, 3.13's
// PyThreadState_GetUnchecked is 3.12's _PyThreadState_UncheckedGet; older
// versions get the new names here.
//
// Private calls that remain, each because no public call does the same job
// (wrapped in qbrt below; the wrapper named after the colon):
//  - _PyTraceback_Add (traceback_add): a traceback entry for a native frame
//    (no code object of ours to point at). Internal in 3.13 but still
//    exported: declared here.
//  - _PyDict_GetItem_KnownHash, _PyDict_SetItem_KnownHash (dict_get_known_hash,
//    dict_set_known_hash): the cache and the global lookups pass the hash
//    they already hold; PyDict_* would call the key's __hash__ again (Python
//    code for an Enum member, 7x a str key). The setter is internal in 3.13
//    but still exported: declared here.
//  - _PyErr_FormatFromCause (format_from_cause): a module start that fails
//    names the failure it came from. Internal in 3.13 but still exported:
//    declared here.
//  - _PyType_Lookup (type_lookup): the type's own attribute cache, without
//    binding or instance dicts; the hot paths' override and layout checks
//    rest on it.
//  - _PyErr_ChainExceptions1 (chain_exception): keeps the first error as the
//    context of a second.
//  - _PyDict_NewPresized (dict_new_presized): a static class's dict made with
//    room for all that readying puts in it (static_type.hpp: no resize while
//    the interpreter fills it).
//  - _PyLong_Sign (3.12 and 3.13 only, behind PyLong_GetSign): the sign of an
//    int of any size without a comparison call; only on the conversions' slow
//    paths.
//
// Private layouts read, each because no public call reads it as cheaply or
// at all:
//  - PyLongObject's long_value.lv_tag and ob_digit[0] (long_tag,
//    long_digit0): an exact int of one digit, positive, is told by one
//    compare of its tag and read as it is; PyUnstable_Long_IsCompact and
//    PyUnstable_Long_CompactValue work out a sign and multiply by it, on
//    every number the drawing calls convert.
//  - PyThreadState's current_exception (thread_exception): PyErr_Occurred for
//    a thread state the caller already holds; PyErr_Occurred looks it up
//    again on every call.
//  - PyTypeObject's tp_version_tag, and Py_TPFLAGS_VALID_VERSION_TAG on 3.12
//    (type_version_tag, type_has_version_tag): what vouches that a class is
//    unchanged since a check (qbrt/typetag.hpp); no public call reads it
//    (PyUnstable_Type_AssignVersionTag only assigns one).
//  - PyASCIIObject's hash (str_cached_hash): a str key's cached hash, read
//    without PyObject_Hash's indirect call; -1 while none is cached.
//  - PyAttributeErrorObject's name and obj (attribute_error_note): what
//    PyObject_GetAttr records for the "did you mean" hints; only the fields
//    tell unset from None, and a subclass's own `name` would take an
//    attribute write.
//  - PyFunctionObject's func_builtins, PyCodeObject's co_argcount and co_names
//    (function_builtins, code_argcount, code_names): the cache's check that
//    Enum.__hash__ is the stock body reading the builtin `hash`; no C getter
//    gives them (the Python attributes would run lookups of their own).
//  - cffi's data object head, its c_type and c_data, in
//    quba_ui/fast/include/qb_cffi.hpp (qb_raylib::CDataHead, cdata_type,
//    cdata_data): the bridge copies the raylib binding's records from their
//    memory; cffi has no C API, and its Python one (ffi.typeof, ffi.buffer)
//    makes objects on every call.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <cstdint>

#if PY_VERSION_HEX < 0x030C0000 || PY_VERSION_HEX >= 0x03100000
#error "quba-ui-fast builds for CPython 3.12 to 3.15 only"
#endif

#if PY_VERSION_HEX < 0x030D0000
inline PyThreadState *PyThreadState_GetUnchecked() { return _PyThreadState_UncheckedGet(); }
#endif

#if PY_VERSION_HEX < 0x030E0000
// 0 with the sign in *sign; -1 with TypeError when `obj` is no int.
inline int PyLong_GetSign(PyObject *obj, int *sign) {
    if (!PyLong_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "expect int, got %s", Py_TYPE(obj)->tp_name);
        return -1;
    }
    *sign = _PyLong_Sign(obj);
    return 0;
}
#endif

#if PY_VERSION_HEX < 0x030D0000
inline int PyObject_GetOptionalAttr(PyObject *obj, PyObject *name, PyObject **result) {
    return _PyObject_LookupAttr(obj, name, result);
}
inline int PyWeakref_GetRef(PyObject *ref, PyObject **pobj) {
    PyObject *obj = PyWeakref_GetObject(ref);
    if (!obj) {
        *pobj = nullptr;
        return -1;
    }
    *pobj = obj == Py_None ? nullptr : Py_NewRef(obj);
    return *pobj != nullptr;
}
#else
extern "C" {
PyAPI_FUNC(void) _PyTraceback_Add(const char *, const char *, int);
PyAPI_FUNC(int) _PyDict_SetItem_KnownHash(PyObject *mp, PyObject *key, PyObject *item, Py_hash_t hash);
PyAPI_FUNC(PyObject *) _PyErr_FormatFromCause(PyObject *exception, const char *format, ...);
}
#endif

namespace qbrt {

// ---- private calls ----

[[gnu::always_inline]] inline void traceback_add(const char *funcname, const char *filename, int lineno) {
    _PyTraceback_Add(funcname, filename, lineno);
}
// Borrowed dict[key] or null (with an error only when the comparison failed).
[[gnu::always_inline]] inline PyObject *dict_get_known_hash(PyObject *dict, PyObject *key, Py_hash_t hash) {
    return _PyDict_GetItem_KnownHash(dict, key, hash);
}
[[gnu::always_inline]] inline int dict_set_known_hash(PyObject *dict, PyObject *key, PyObject *value,
                                                      Py_hash_t hash) {
    return _PyDict_SetItem_KnownHash(dict, key, value, hash);
}
// Sets `exception` with the message, the pending exception as its cause; null.
template <class... Args>
[[gnu::always_inline]] inline PyObject *format_from_cause(PyObject *exception, const char *format, Args... args) {
    return _PyErr_FormatFromCause(exception, format, args...);
}
// Borrowed attribute of the class's MRO, or null; sets no exception.
// A new dict with room for `n` items, so that filling it never resizes it.
inline PyObject *dict_new_presized(Py_ssize_t n) { return _PyDict_NewPresized(n); }

[[gnu::always_inline]] inline PyObject *type_lookup(PyTypeObject *type, PyObject *name) {
    return _PyType_Lookup(type, name);
}
// Raises `exc` (a new reference, stolen; may be null), with any pending
// exception as its context.
[[gnu::always_inline]] inline void chain_exception(PyObject *exc) { _PyErr_ChainExceptions1(exc); }

// ---- private layouts ----

[[gnu::always_inline]] inline uintptr_t long_tag(const PyLongObject *l) { return l->long_value.lv_tag; }
[[gnu::always_inline]] inline digit long_digit0(const PyLongObject *l) { return l->long_value.ob_digit[0]; }

[[gnu::always_inline]] inline PyObject *thread_exception(const PyThreadState *ts) { return ts->current_exception; }

[[gnu::always_inline]] inline unsigned int type_version_tag(PyTypeObject *t) { return t->tp_version_tag; }
// True when `t` has a tag that can vouch for a check.
[[gnu::always_inline]] inline bool type_has_version_tag(PyTypeObject *t) {
#if PY_VERSION_HEX >= 0x030D0000
    // 3.13 no longer sets Py_TPFLAGS_VALID_VERSION_TAG: a tag of 0 is the only mark of none
    return t->tp_version_tag != 0;
#else
    return PyType_HasFeature(t, Py_TPFLAGS_VALID_VERSION_TAG) && t->tp_version_tag != 0;
#endif
}

// An exact str's cached hash, -1 when none is cached yet.
[[gnu::always_inline]] inline Py_hash_t str_cached_hash(PyObject *s) {
    return reinterpret_cast<PyASCIIObject *>(s)->hash;
}

// Records `name` and `obj` on the AttributeError `exc` when it holds neither.
inline void attribute_error_note(PyObject *exc, PyObject *obj, PyObject *name) {
    auto *ae = reinterpret_cast<PyAttributeErrorObject *>(exc);
    if (!ae->name && !ae->obj) {
        ae->name = Py_NewRef(name);
        ae->obj = Py_NewRef(obj);
    }
}

// Borrowed, of a function object.
[[gnu::always_inline]] inline PyObject *function_builtins(PyObject *f) {
    return reinterpret_cast<PyFunctionObject *>(f)->func_builtins;
}
// Of a code object.
[[gnu::always_inline]] inline int code_argcount(PyObject *code) {
    return reinterpret_cast<PyCodeObject *>(code)->co_argcount;
}
// Borrowed, of a code object.
[[gnu::always_inline]] inline PyObject *code_names(PyObject *code) {
    return reinterpret_cast<PyCodeObject *>(code)->co_names;
}

}  // namespace qbrt
