// Drawing a QbRenderTexture (placeholder until built).
#include "bridge.hpp"

namespace quba_raylib {

void c_draw_qbtexture_qbvec(QbRenderTextureObject *, QbVector2Object *, QbRectObject *, int) { PyErr_SetString(PyExc_NotImplementedError, "not built yet"); }

}  // namespace quba_raylib
