// Binary interface of Cache: the 40-byte instance record and the 7-slot native
// method table published in Cache.__dict__['__pyx_vtable__']. The slots always
// run the Cache behaviour (no override check, no argument checks): a void slot
// reports failure by leaving an exception set, an object slot returns null.
#pragma once
#include <Python.h>
#include <cstddef>

extern "C" {

struct CacheObject;

struct CacheVTable {
    void (*c_clear)(CacheObject *self);
    void (*c_clear_selected)(CacheObject *self, PyObject *blacklist, PyObject *whitelist);
    PyObject *(*c_get)(CacheObject *self, PyObject *type);
    void (*c_set)(CacheObject *self, PyObject *type, PyObject *value);
    PyObject *(*c_get_or_set_val)(CacheObject *self, PyObject *type, PyObject *value);
    PyObject *(*c_get_or_exec)(CacheObject *self, PyObject *type, PyObject *func);
    CacheObject *(*new_)();
};

struct CacheObject {
    PyObject_HEAD
    CacheVTable *vtab;
    PyObject *cache_default;  // exact dict or None
    PyObject *cache;          // exact dict or None
};

}  // extern "C"

static_assert(sizeof(CacheObject) == 40);
static_assert(offsetof(CacheObject, vtab) == 16 && offsetof(CacheObject, cache_default) == 24 &&
              offsetof(CacheObject, cache) == 32);
