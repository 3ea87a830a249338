// Texture drawing (placeholder until built).
#include "bridge.hpp"

namespace quba_raylib {

void c_draw_texture_rec(PyObject *, PyObject *, PyObject *, PyObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void draw_texture_rec(PyObject *, PyObject *, PyObject *, PyObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void c_draw_texture_vec(PyObject *, PyObject *, PyObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void draw_texture_vec(PyObject *, PyObject *, PyObject *, int, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void c_draw_texture_qbvec(PyObject *, QbVector2Object *, QbRectObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void c_draw_texture_pro(PyObject *, PyObject *, PyObject *, PyObject *, float, PyObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void draw_texture_pro(PyObject *, PyObject *, PyObject *, PyObject *, float, PyObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
QB_PYFUNC(draw_texture_rec) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(draw_texture_rec_ez) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(draw_texture_vec) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(draw_texture_vec_ez) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(draw_texture_qbvec) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(draw_texture_qbvec_ez) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(draw_texture_pro) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }

}  // namespace quba_raylib
