// Converters from Python objects into raylib records (placeholder until built).
#include "bridge.hpp"

namespace quba_raylib {

Texture2D _get_c_texture(PyObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return {}; }
RenderTexture2D _get_c_render_texture(PyObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); return {}; }
void set_rectangle_1tuple(Rectangle *, PyObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_rectangle_4vals(Rectangle *, float, float, int, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_vector2_tuple(Vector2 *, PyObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_vector2_qbvector2(Vector2 *, QbVector2Object *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_color(Color *, PyObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }
void set_color_qbrect(Color *, QbRectObject *) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }

}  // namespace quba_raylib
