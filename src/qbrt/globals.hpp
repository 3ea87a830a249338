// Module globals looked up by name at each use: the module dict first, then
// the builtins; NameError when neither has it.
#pragma once
#include <Python.h>
#include "errors.hpp"

namespace qbrt {

// An interned name with its hash, made once at module start.
struct GlobalName {
    PyObject *name = nullptr;
    Py_hash_t hash = 0;

    bool init(const char *s) {
        name = PyUnicode_InternFromString(s);
        if (!name) return false;
        hash = PyObject_Hash(name);
        return true;
    }
};

// New reference to the global, or null with NameError (or the lookup's error).
inline PyObject *lookup_global(PyObject *module_dict, PyObject *builtins_dict, const GlobalName &g) {
    PyObject *v = dict_get_known_hash(module_dict, g.name, g.hash);
    if (QB_LIKELY(v)) return Py_NewRef(v);
    if (PyErr_Occurred()) return nullptr;
    v = dict_get_known_hash(builtins_dict, g.name, g.hash);
    if (v) return Py_NewRef(v);
    if (!PyErr_Occurred()) raise_name_error(g.name);
    return nullptr;
}

}  // namespace qbrt
