// Test-only sibling of the bridge for its shader entries: binds all of them by
// name and by its own copy of the signature strings at import, and calls the
// array entries with std::vector arguments built here, by value, as compiled
// C++ callers do. Each function raises whatever the entry left pending.
#include <Python.h>
#include <vector>
#include "qb_siblings.hpp"
#include "qbrt/qbrt.hpp"

namespace {

// This importer's own record: only the layout has to agree with the bridge's.
struct Vec4 {
    float x, y, z, w;
};

using Sh = QbShaderObject *;
using Obj = PyObject *;

struct Entries {
    PyObject *(*begin_qbshader_mode)(Sh);
    int (*get_qbshader_location)(Sh, Obj, int);
    void (*end_shader_mode)(int);
    void (*set_qbshader_value)(Sh, int, Obj, int, int);
    void (*set_qbshader_value_vec2_qbvec)(Sh, int, QbVector2Object *, int);
    void (*set_qbshader_value_vec2_tuple)(Sh, int, Obj, int);
    void (*set_qbshader_value_vec4_tuple)(Sh, int, Obj, int);
    void (*set_qbshader_value_vec4_v)(Sh, int, std::vector<Vec4>, int);
    void (*set_qbshader_value_float_v)(Sh, int, std::vector<float>, int);
    void (*set_qbshader_value_float)(Sh, int, float, int);
    void (*set_qbshader_value_int)(Sh, int, int, int);
} E;

#define SHADER "struct __pyx_obj_7quba_ui_4fast_8qbshader_8qbshader_QbShader *"
#define SKIP "int __pyx_skip_dispatch"

int bind_all(PyObject *bridge) {
#define QB_BIND(name, sig) \
    if (qbrt::import_function(bridge, #name, E.name, sig) < 0) return -1;
    QB_BIND(begin_qbshader_mode, "PyObject *(" SHADER ")")
    QB_BIND(get_qbshader_location, "int (" SHADER ", PyObject *, " SKIP ")")
    QB_BIND(end_shader_mode, "void (" SKIP ")")
    QB_BIND(set_qbshader_value, "void (" SHADER ", int, PyObject *, int, " SKIP ")")
    QB_BIND(set_qbshader_value_vec2_qbvec,
            "void (" SHADER ", int, struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *, " SKIP ")")
    QB_BIND(set_qbshader_value_vec2_tuple, "void (" SHADER ", int, PyObject *, " SKIP ")")
    QB_BIND(set_qbshader_value_vec4_tuple, "void (" SHADER ", int, PyObject *, " SKIP ")")
    QB_BIND(set_qbshader_value_vec4_v,
            "void (" SHADER ", int, std::vector<__pyx_t_7quba_ui_4fast_6raylib_11quba_raylib_Vector4> , " SKIP ")")
    QB_BIND(set_qbshader_value_float_v, "void (" SHADER ", int, std::vector<float> , " SKIP ")")
    QB_BIND(set_qbshader_value_float, "void (" SHADER ", int, float, " SKIP ")")
    QB_BIND(set_qbshader_value_int, "void (" SHADER ", int, int, " SKIP ")")
#undef QB_BIND
    return 0;
}

PyObject *done() {
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
}

// vec4_v(shader, loc, [(x, y, z, w), ...], skip): the caller's vector must be
// intact after the call (the entry gets a copy and never takes the buffer).
PyObject *py_vec4_v(PyObject *, PyObject *args) {
    PyObject *shader, *items;
    int loc, skip;
    if (!PyArg_ParseTuple(args, "OiO!i", &shader, &loc, &PyList_Type, &items, &skip)) return nullptr;
    std::vector<Vec4> v;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items); ++i) {
        Vec4 r{};
        if (!PyArg_ParseTuple(PyList_GET_ITEM(items, i), "ffff", &r.x, &r.y, &r.z, &r.w)) return nullptr;
        v.push_back(r);
    }
    const Vec4 *data = v.data();
    const size_t size = v.size();
    E.set_qbshader_value_vec4_v(reinterpret_cast<Sh>(shader), loc, v, skip);
    if (v.data() != data || v.size() != size) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_AssertionError, "the caller's vector changed");
        return nullptr;
    }
    return done();
}

// float_v(shader, loc, [f, ...], skip), moved into the parameter.
PyObject *py_float_v(PyObject *, PyObject *args) {
    PyObject *shader, *items;
    int loc, skip;
    if (!PyArg_ParseTuple(args, "OiO!i", &shader, &loc, &PyList_Type, &items, &skip)) return nullptr;
    std::vector<float> v;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items); ++i) {
        double d = PyFloat_AsDouble(PyList_GET_ITEM(items, i));
        if (d == -1.0 && PyErr_Occurred()) return nullptr;
        v.push_back(static_cast<float>(d));
    }
    E.set_qbshader_value_float_v(reinterpret_cast<Sh>(shader), loc, std::move(v), skip);
    return done();
}

PyObject *py_begin(PyObject *, PyObject *shader) {
    return E.begin_qbshader_mode(reinterpret_cast<Sh>(shader));
}

// location(shader, name, skip): -1 is an error only when one is pending.
PyObject *py_location(PyObject *, PyObject *args) {
    PyObject *shader, *name;
    int skip;
    if (!PyArg_ParseTuple(args, "OOi", &shader, &name, &skip)) return nullptr;
    int r = E.get_qbshader_location(reinterpret_cast<Sh>(shader), name, skip);
    if (r == -1 && PyErr_Occurred()) return nullptr;
    return PyLong_FromLong(r);
}

PyObject *py_end(PyObject *, PyObject *args) {
    int skip;
    if (!PyArg_ParseTuple(args, "i", &skip)) return nullptr;
    E.end_shader_mode(skip);
    return done();
}

PyMethodDef methods[] = {
    {"vec4_v", py_vec4_v, METH_VARARGS, nullptr},
    {"float_v", py_float_v, METH_VARARGS, nullptr},
    {"begin", py_begin, METH_O, nullptr},
    {"location", py_location, METH_VARARGS, nullptr},
    {"end", py_end, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef def = {PyModuleDef_HEAD_INIT, "qb_shader_consumer", nullptr, -1, methods,
                   nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject *PyInit_qb_shader_consumer() {
    qbrt::Ref bridge = qbrt::Ref::steal(PyImport_ImportModule("quba_ui.fast.raylib.quba_raylib"));
    if (!bridge || bind_all(bridge.get()) < 0) return nullptr;
    return PyModule_Create(&def);
}
