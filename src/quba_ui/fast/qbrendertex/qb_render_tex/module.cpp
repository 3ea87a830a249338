// Placeholder of the render texture module: the class record and method table
// only, so that the bridge can start. Replaced by the real module.
#include <Python.h>
#include "qb_render_texture.hpp"

namespace {
QbRenderTextureVTable vtable{};
PyTypeObject type = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "quba_ui.fast.qbrendertex.qb_render_tex.QbRenderTexture";
    t.tp_basicsize = sizeof(QbRenderTextureObject);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_new = PyType_GenericNew;
    return t;
}();
PyModuleDef def = {PyModuleDef_HEAD_INIT, "qb_render_tex", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject *PyInit_qb_render_tex() {
    if (PyType_Ready(&type) < 0) return nullptr;
    PyObject *cap = PyCapsule_New(&vtable, nullptr, nullptr);
    if (!cap || PyDict_SetItemString(type.tp_dict, "__pyx_vtable__", cap) < 0) return nullptr;
    Py_DECREF(cap);
    PyObject *m = PyModule_Create(&def);
    if (m && PyModule_AddObjectRef(m, "QbRenderTexture", reinterpret_cast<PyObject *>(&type)) < 0) return nullptr;
    return m;
}
