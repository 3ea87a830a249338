// Drawing the colour texture of a QbRenderTexture: the texture object comes
// from slot 12 (c_get_texture) of the object's own method table, so a
// subclass's table is honoured and no field of the object is read here.
#include "bridge.hpp"

namespace quba_raylib {

int c_draw_qbtexture_qbvec_impl(QbRenderTextureObject *texture, QbVector2Object *position, QbRectObject *color,
                                int flip) {
    PyObject *tex;
    int r;
    // None has no method table to read: refuse it the way an attribute read would.
    if (QB_UNLIKELY(reinterpret_cast<PyObject *>(texture) == Py_None)) {
        qbrt::raise_none_has_no_attribute("c_get_texture");
        goto error;
    }
    tex = texture->vtab->c_get_texture(texture);
    if (!tex) goto error;
    r = c_draw_texture_qbvec_impl(tex, position, color, flip);
    Py_DECREF(tex);
    if (QB_LIKELY(r == 0)) return 0;
error:
    QB_TB("c_draw_qbtexture_qbvec");
    return -1;
}

void c_draw_qbtexture_qbvec(QbRenderTextureObject *texture, QbVector2Object *position, QbRectObject *color,
                            int flip) {
    c_draw_qbtexture_qbvec_impl(texture, position, color, flip);
}

}  // namespace quba_raylib
