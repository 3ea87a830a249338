// One source for CPython 3.12 to 3.15.
//
// Public names first: 3.13's PyObject_GetOptionalAttr is 3.12's
// _PyObject_LookupAttr under another name, 3.13's PyWeakref_GetRef does what
// PyWeakref_GetObject did without handing out a borrowed reference, and
// 3.14's PyLong_GetSign is the public form of _PyLong_Sign, 3.13's
// PyThreadState_GetUnchecked is 3.12's _PyThreadState_UncheckedGet; older
// versions get the new names here.
//
// Private calls that remain, each because no public call does the same job:
//  - _PyTraceback_Add: a traceback entry for a native frame (no code object of
//    ours to point at). Internal in 3.13 but still exported: declared here.
//  - _PyDict_GetItem_KnownHash, _PyDict_SetItem_KnownHash: the cache and the
//    global lookups pass the hash they already hold; PyDict_* would call the
//    key's __hash__ again (Python code for an Enum member, 7x a str key). The
//    setter is internal in 3.13 but still exported: declared here.
//  - _PyErr_FormatFromCause: a module start that fails names the failure it
//    came from. Internal in 3.13 but still exported: declared here.
//  - _PyType_Lookup: the type's own attribute cache, without binding or
//    instance dicts; the hot paths' override and layout checks rest on it.
//  - _PyErr_ChainExceptions1: keeps the first error as the context of a second.
//  - _PyDict_NewPresized: a static class's dict made with room for all that
//    readying puts in it (static_type.hpp: no resize while the interpreter
//    fills it).
//  - _PyLong_Sign (3.12 and 3.13 only, behind PyLong_GetSign): the sign of an
//    int of any size without a comparison call; only on the conversions' slow
//    paths.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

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
