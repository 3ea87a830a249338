// Blend and texture modes, background clear (placeholder until built).
#include "bridge.hpp"

namespace quba_raylib {

void begin_blend_mode(int, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void end_blend_mode(int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void begin_texture_mode(PyObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void end_texture_mode(int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void clear_background(PyObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void c_clear_background(PyObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
QB_PYFUNC(begin_blend_mode) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(end_blend_mode) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(begin_texture_mode) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(end_texture_mode) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(clear_background) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }

}  // namespace quba_raylib
