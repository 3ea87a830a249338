// Shader mode and uniforms (placeholder until built).
#include "bridge.hpp"

namespace quba_raylib {

void end_shader_mode(int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_qbshader_value(QbShaderObject *, int, PyObject *, int, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_qbshader_value_vec2_qbvec(QbShaderObject *, int, QbVector2Object *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_qbshader_value_vec2_tuple(QbShaderObject *, int, PyObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_qbshader_value_vec4_tuple(QbShaderObject *, int, PyObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_qbshader_value_vec4_v(QbShaderObject *, int, std::vector<Vector4>, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_qbshader_value_float_v(QbShaderObject *, int, std::vector<float>, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_qbshader_value_float(QbShaderObject *, int, float, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_qbshader_value_int(QbShaderObject *, int, int, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
PyObject *begin_qbshader_mode(QbShaderObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
int get_qbshader_location(QbShaderObject *, PyObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return -1; }
QB_PYFUNC(begin_shader_mode) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(end_shader_mode) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_shader_value) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_qbshader_value) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(get_shader_location) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(get_qbshader_location) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_shader_value_vec2_qbvec) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_shader_value_vec2_tuple) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_qbshader_value_vec2_qbvec) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_qbshader_value_vec2_tuple) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_shader_value_vec4_tuple) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_qbshader_value_vec4_tuple) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_qbshader_value_vec4_v) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_qbshader_value_float_v) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_shader_value_float) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_qbshader_value_float) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }
QB_PYFUNC(set_qbshader_value_int) { (void)args; (void)nargs; (void)kwnames; PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return nullptr; }

}  // namespace quba_raylib
