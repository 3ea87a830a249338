// Texture drawing. The c_ operations do the work on raylib's records (the
// record kinds read them: bridge.hpp); draw_texture_rec/_vec/_pro are their
// twins with a dispatch flag; the _ez forms fix the colour.
#pragma once
#include <cstddef>
#include <cstring>
#include "bridge.hpp"

namespace quba_raylib {

using qb_raylib::whole_source;

inline int c_draw_texture_rec_impl(const Texture2D &tex, const Rectangle &src, const Vector2 &pos, const Color &tint) {
    return raylib_call<&EntryTable::_c_DrawTextureRec>(tex, src, pos, tint);
}
inline constexpr auto c_draw_texture_rec =
    qbrt::op<c_draw_texture_rec_impl>(kOps, "c_draw_texture_rec", native, param<TextureArg>("texture"),
                                      param<RectTuple>("source_rec"), param<Vector2Tuple>("position"),
                                      param<ColorTuple>("color"))
        .reads_after(raylib_ready<&EntryTable::_c_DrawTextureRec>);
inline constexpr auto draw_texture_rec = qbrt::twin<c_draw_texture_rec>("draw_texture_rec", cpdef);

inline int draw_texture_rec_ez_impl(PyObject *texture, PyObject *source_rec, PyObject *position) {
    return qbrt::call<c_draw_texture_rec>(texture, source_rec, position, K.white);
}
inline constexpr auto draw_texture_rec_ez =
    qbrt::op<draw_texture_rec_ez_impl>(kOps, "draw_texture_rec_ez", def, param<AnyObject>("texture"),
                                       param<TupleOrNone>("source_rec"), param<TupleOrNone>("position"));

// The whole texture at a position, upside down when flipped: the vec and
// qbvec forms differ in how the position and the colour are read only.
inline int draw_whole_texture_impl(const Texture2D &tex, const Vector2 &pos, const Color &tint, int flip) {
    return raylib_call<&EntryTable::_c_DrawTextureRec>(tex, whole_source(tex, flip), pos, tint);
}

inline constexpr auto c_draw_texture_vec =
    qbrt::op<draw_whole_texture_impl>(kOps, "c_draw_texture_vec", native, param<TextureArg>("texture"),
                                      param<Vector2Tuple>("position"), param<ColorTuple>("color"),
                                      param<Truth>("flip"))
        .reads_after(raylib_ready<&EntryTable::_c_DrawTextureRec>);
inline constexpr auto draw_texture_vec = qbrt::twin<c_draw_texture_vec>("draw_texture_vec", cpdef);

inline int draw_texture_vec_ez_impl(PyObject *texture, PyObject *position, int flip) {
    return qbrt::call<c_draw_texture_vec>(texture, position, K.white, flip);
}
inline constexpr auto draw_texture_vec_ez =
    qbrt::op<draw_texture_vec_ez_impl>(kOps, "draw_texture_vec_ez", def, param<AnyObject>("texture"),
                                       param<TupleOrNone>("position"), param<Truth>("flip"));

inline constexpr auto c_draw_texture_qbvec =
    qbrt::op<draw_whole_texture_impl>(kOps, "c_draw_texture_qbvec", native, param<TextureArg>("texture"),
                                      param<QbVector2Position>("position"), param<QbRectColor>("color"),
                                      param<Truth>("flip"))
        .reads_after(raylib_ready<&EntryTable::_c_DrawTextureRec>);
inline constexpr auto draw_texture_qbvec = qbrt::twin<c_draw_texture_qbvec>("draw_texture_qbvec", def);

// The tint is looked up at every call: rebinding the module attribute changes
// later tints.
inline int draw_texture_qbvec_ez_impl(PyObject *texture, QbVector2Object *position, int flip) {
    qbrt::Ref color = qbrt::Ref::steal(qbrt::lookup_global(S.core.dict, S.core.builtins, K.g_base_color_qbvec_ez));
    if (!color) return -1;
    if (QB_UNLIKELY(color.get() != Py_None && !PyObject_TypeCheck(color.get(), I.QbRect))) {
        qbrt::raise_cannot_convert(color.get(), I.QbRect);
        return -1;
    }
    return qbrt::call<c_draw_texture_qbvec>(texture, position, qbrt::as<QbRectObject>(color.get()), flip);
}
inline constexpr auto draw_texture_qbvec_ez =
    qbrt::op<draw_texture_qbvec_ez_impl>(kOps, "draw_texture_qbvec_ez", def, param<AnyObject>("texture"),
                                         param<Vec2OrNone>("position"), param<Truth>("flip"));

inline int c_draw_texture_pro_impl(const Texture2D &tex, const Rectangle &src, const Rectangle &dest,
                                   const Vector2 &org, float rotation, const Color &tint) {
    return raylib_call<&EntryTable::_c_DrawTexturePro>(tex, src, dest, org, rotation, tint);
}
inline constexpr auto c_draw_texture_pro =
    qbrt::op<c_draw_texture_pro_impl>(kOps, "c_draw_texture_pro", native, param<TextureArg>("texture"),
                                      param<RectTuple>("source_rec"), param<RectTuple>("dest_rec"),
                                      param<Vector2Tuple>("origin"), param<Float32>("rotation"),
                                      param<ColorTuple>("color"))
        .reads_after(raylib_ready<&EntryTable::_c_DrawTexturePro>);
inline constexpr auto draw_texture_pro = qbrt::twin<c_draw_texture_pro>("draw_texture_pro", cpdef);

// The colour texture of a QbRenderTexture comes from slot 12 (c_get_texture)
// of the object's own method table, so a subclass's table is honoured. Where
// that slot is the class's own, which reads `render_texture.texture`, and the
// field holds the binding's own RenderTexture, the texture is read where it
// sits in the record instead (the same values; nothing runs either way).
inline int c_draw_qbtexture_qbvec_impl(QbRenderTextureObject *texture, QbVector2Object *position,
                                       QbRectObject *color, int flip) {
    // None has no method table to read: refuse it the way an attribute read would.
    if (QB_UNLIKELY(reinterpret_cast<PyObject *>(texture) == Py_None)) {
        qbrt::raise_none_has_no_attribute("c_get_texture");
        return -1;
    }
    if (texture->vtab->c_get_texture == I.own_get_texture) {
        if (const char *rec = direct_record(texture->render_texture, kRenderTextureRecord)) {
            const Texture2D tex = qb_raylib::target_texture(rec);  // a copy: the reads may run code
            return qbrt::call_from<c_draw_texture_qbvec, 1>(tex, position, color, flip);
        }
    }
    qbrt::Ref tex = qbrt::Ref::steal(texture->vtab->c_get_texture(texture));
    if (!tex) return -1;
    return qbrt::call<c_draw_texture_qbvec>(tex.get(), position, color, flip);
}
inline constexpr auto c_draw_qbtexture_qbvec =
    qbrt::op<c_draw_qbtexture_qbvec_impl>(kOps, "c_draw_qbtexture_qbvec", native, param<RtexOrNone>("texture"),
                                          param<Vec2OrNone>("position"), param<RectOrNone>("color"),
                                          param<Truth>("flip"));

}  // namespace quba_raylib
