// QbShader: a raylib shader handle (program id and location array). Stand-in for
// the package's own class; the drawing modules copy its two fields into a raylib
// Shader record.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "qb_standin.hpp"

namespace {

using Shader = QbShaderObject;
using C = qb_standin::Class<Shader, QbShaderVTable>;

// Shader ids are raylib's unsigned int; any integer-like object, in range.
bool to_uint(PyObject *o, unsigned int *out) {
    PyObject *i = PyNumber_Index(o);
    if (!i) return false;
    bool ok = false;
    int sign = 0;
    (void)PyLong_GetSign(i, &sign);  // cannot fail: an index is an int
    if (sign < 0) {
        PyErr_SetString(PyExc_OverflowError, "can't convert negative value to unsigned int");
    } else {
        unsigned long v = PyLong_AsUnsignedLong(i);
        if (v == static_cast<unsigned long>(-1) && PyErr_Occurred()) {
            if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
                PyErr_Clear();
                PyErr_SetString(PyExc_OverflowError, "value too large to convert to unsigned int");
            }
        } else if (v > UINT_MAX) {
            PyErr_SetString(PyExc_OverflowError, "value too large to convert to unsigned int");
        } else {
            *out = static_cast<unsigned int>(v);
            ok = true;
        }
    }
    Py_DECREF(i);
    return ok;
}

// The location array arrives as its address.
bool to_locs(PyObject *o, int **out) {
    PyObject *i = PyNumber_Index(o);
    if (!i) return false;
    size_t v = PyLong_AsSize_t(i);
    Py_DECREF(i);
    if (v == static_cast<size_t>(-1) && PyErr_Occurred()) return false;
    *out = reinterpret_cast<int *>(static_cast<uintptr_t>(v));
    return true;
}

PyObject *make(unsigned int id, int *locs) {
    Shader *s = C::alloc();
    if (!s) return nullptr;
    s->id = id;
    s->locs = locs;
    return qbrt::as_object(s);
}

// --- method table -----------------------------------------------------------

// Compiles a shader through the package's raylib binding. Needs an open window:
// without a graphics context raylib would call into a missing GL driver.
PyObject *create_from_code(PyObject *rl, PyObject *vs_code, PyObject *fs_code) {
    PyObject *ready = PyObject_CallMethod(rl, "is_window_ready", nullptr);
    if (!ready) return nullptr;
    int is_ready = PyObject_IsTrue(ready);
    Py_DECREF(ready);
    if (is_ready < 0) return nullptr;
    if (!is_ready) {
        PyErr_SetString(PyExc_RuntimeError, "cannot create a shader without a raylib window");
        return nullptr;
    }
    PyObject *ffi = PyObject_GetAttrString(rl, "ffi");
    if (!ffi) return nullptr;
    PyObject *res = nullptr, *null = nullptr, *shader = nullptr, *id = nullptr, *locs = nullptr,
             *cdata = nullptr, *addr = nullptr;
    unsigned int uid;
    int *ulocs;
    // The binding takes ffi.NULL, not None, for raylib's default shader stage;
    // cffi integer cdata has __int__ but no __index__.
    if ((null = PyObject_GetAttrString(ffi, "NULL")) &&
        (shader = PyObject_CallMethod(rl, "load_shader_from_memory", "OO",
                                      vs_code == Py_None ? null : vs_code,
                                      fs_code == Py_None ? null : fs_code)) &&
        (id = PyObject_GetAttrString(shader, "id")) && to_uint(id, &uid) &&
        (locs = PyObject_GetAttrString(shader, "locs")) &&
        (cdata = PyObject_CallMethod(ffi, "cast", "sO", "uintptr_t", locs)) &&
        (addr = PyNumber_Long(cdata)) && to_locs(addr, &ulocs))
        res = make(uid, ulocs);
    Py_XDECREF(addr);
    Py_XDECREF(cdata);
    Py_XDECREF(locs);
    Py_XDECREF(id);
    Py_XDECREF(shader);
    Py_XDECREF(null);
    Py_DECREF(ffi);
    return res;
}

PyObject *vt_c_create_from_code(PyObject *vs_code, PyObject *fs_code) {
    if (!vs_code) vs_code = Py_None;
    if (!fs_code) fs_code = Py_None;
    for (PyObject *code : {vs_code, fs_code}) {
        if (code != Py_None && !PyUnicode_Check(code)) {
            PyErr_Format(PyExc_TypeError, "shader code must be str or None, not %.200s",
                         Py_TYPE(code)->tp_name);
            return nullptr;
        }
    }
    PyObject *md = PyImport_ImportModule("quba_ui.core.modules");
    if (!md) return nullptr;
    PyObject *rl = PyObject_GetAttrString(md, "rl");
    Py_DECREF(md);
    if (!rl) return nullptr;
    PyObject *res = create_from_code(rl, vs_code, fs_code);
    Py_DECREF(rl);
    return res;
}

// --- Python side --------------------------------------------------------------

int tp_init(PyObject *self, PyObject *args, PyObject *kwds) {
    static const char *kwlist[] = {"id", "locs", nullptr};
    PyObject *id, *locs = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "O|O:QbShader", const_cast<char **>(kwlist), &id,
                                     &locs))
        return -1;
    unsigned int uid;
    int *ulocs = nullptr;
    if (!to_uint(id, &uid) || (locs && !to_locs(locs, &ulocs))) return -1;
    auto *s = qbrt::as<Shader>(self);
    s->id = uid;
    s->locs = ulocs;
    return 0;
}

PyObject *tp_repr(PyObject *self) {
    auto *s = qbrt::as<Shader>(self);
    PyObject *name = PyType_GetName(Py_TYPE(self));
    if (!name) return nullptr;
    PyObject *res = PyUnicode_FromFormat("%U(%u, 0x%zx)", name, s->id,
                                         static_cast<size_t>(reinterpret_cast<uintptr_t>(s->locs)));
    Py_DECREF(name);
    return res;
}

bool equal(Shader *a, Shader *b) { return a->id == b->id && a->locs == b->locs; }

PyObject *get_id(PyObject *self, void *) {
    return PyLong_FromUnsignedLong(qbrt::as<Shader>(self)->id);
}

int set_id(PyObject *self, PyObject *value, void *) {
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "cannot delete attribute 'id'");
        return -1;
    }
    return to_uint(value, &qbrt::as<Shader>(self)->id) ? 0 : -1;
}

PyObject *get_locs(PyObject *self, void *) {
    return PyLong_FromSize_t(reinterpret_cast<uintptr_t>(qbrt::as<Shader>(self)->locs));
}

int set_locs(PyObject *self, PyObject *value, void *) {
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "cannot delete attribute 'locs'");
        return -1;
    }
    return to_locs(value, &qbrt::as<Shader>(self)->locs) ? 0 : -1;
}

PyObject *py_reduce(PyObject *self, PyObject *) {
    return C::reduce(self, [](Shader *s) {
        auto locs = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(s->locs));
        return Py_BuildValue("(kK)", static_cast<unsigned long>(s->id), locs);
    });
}

PyObject *py_create_from_code(PyObject *, PyObject *args, PyObject *kwds) {
    static const char *kwlist[] = {"vs_code", "fs_code", nullptr};
    PyObject *vs, *fs;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "OO:create_from_code", const_cast<char **>(kwlist),
                                     &vs, &fs))
        return nullptr;
    return vt_c_create_from_code(vs, fs);
}

PyMethodDef methods[] = {
    {"__reduce__", py_reduce, METH_NOARGS, "__reduce__($self, /)\n--\n\nPickle as (class, (id, locs))."},
    {"create_from_code", reinterpret_cast<PyCFunction>(py_create_from_code),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create_from_code(vs_code, fs_code)\n--\n\n"
     "Compile vertex and fragment shader code (str or None for raylib's default) into a QbShader."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getset[] = {
    {"id", get_id, set_id, "raylib shader program id (unsigned 32-bit)", nullptr},
    {"locs", get_locs, set_locs, "address of raylib's shader location array", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyModuleDef moduledef = {
    PyModuleDef_HEAD_INIT, "quba_ui.fast.qbshader.qbshader",
    "QbShader, a raylib shader handle with a native method table.", -1, nullptr,
};

}  // namespace

extern "C" PyMODINIT_FUNC PyInit_qbshader(void) {
    C::vtable = {vt_c_create_from_code};
    return C::start(&moduledef, {"quba_ui.fast.qbshader.qbshader.QbShader",
                                 "QbShader(id, locs=0)\n--\n\nA raylib shader: program id and location array address.",
                                 tp_init, tp_repr, C::richcompare<equal>, methods, getset});
}
