// Texture drawing. The c_ operations do the work; draw_texture_rec/_vec/_pro
// are their twins with a dispatch flag; the _ez forms fix the colour.
#pragma once
#include <cstddef>
#include <cstring>
#include "bridge.hpp"

namespace quba_raylib {

using qb_raylib::whole_source;

inline int c_draw_texture_rec_impl(PyObject *texture, PyObject *source_rec, PyObject *position, PyObject *color) {
    Texture2D tex;
    Rectangle src;
    Vector2 pos;
    Color tint;
    if (QB_UNLIKELY(!raylib_ready<&EntryTable::_c_DrawTextureRec>()) || QB_UNLIKELY(get_c_texture(&tex, texture) < 0) ||
        QB_UNLIKELY(set_rectangle_1tuple(&src, source_rec) < 0) || QB_UNLIKELY(set_vector2_tuple(&pos, position) < 0) ||
        QB_UNLIKELY(set_color(&tint, color) < 0))
        return -1;
    return raylib_call<&EntryTable::_c_DrawTextureRec>(tex, src, pos, tint);
}
inline constexpr auto c_draw_texture_rec =
    qbrt::op<c_draw_texture_rec_impl>(kOps, "c_draw_texture_rec", native, param<AnyObject>("texture"),
                                      param<TupleOrNone>("source_rec"), param<TupleOrNone>("position"),
                                      param<TupleOrNone>("color"));
// The fast paths (qbrt::FastPath) take the common calls: the binding's own
// records, exact tuples of exact numbers, True or False, the sibling records
// of exact instances, the raylib slot filled. Reading them runs no code and
// cannot fail, so anything else takes the declared path untouched.
// over_texture<Slot, N>: the binding's Texture as the first of N arguments
// and the slot filled; `draw(fn, tex)` reads the rest and calls fn, or answers
// false having called nothing.
template <auto Slot, Py_ssize_t N, class Draw>
[[gnu::always_inline]] inline int over_texture(PyObject *const *a, Py_ssize_t nargs, Draw draw) {
    const auto fn = S.rl.*Slot;
    const char *rec = nargs == N ? direct_record(a[0], kTextureRecord) : nullptr;
    if (!rec || !fn) return 0;
    Texture2D tex;
    std::memcpy(&tex, rec, sizeof tex);
    return draw(fn, tex) ? raylib_returned() : 0;
}

inline int draw_texture_rec_fast(PyObject *const *a, Py_ssize_t nargs) {
    return over_texture<&EntryTable::_c_DrawTextureRec, 4>(a, nargs, [a](auto fn, const Texture2D &tex) {
        Rectangle src;
        Vector2 pos;
        Color tint;
        if (!quick_rect(a[1], src) || !quick_vector2(a[2], pos) || !quick_color(a[3], tint)) return false;
        fn(tex, src, pos, tint);
        return true;
    });
}
inline constexpr auto draw_texture_rec =
    qbrt::twin<c_draw_texture_rec>("draw_texture_rec", cpdef).fast_path(draw_texture_rec_fast);

inline int draw_texture_rec_ez_impl(PyObject *texture, PyObject *source_rec, PyObject *position) {
    return qbrt::call<c_draw_texture_rec>(texture, source_rec, position, K.white);
}
inline constexpr auto draw_texture_rec_ez =
    qbrt::op<draw_texture_rec_ez_impl>(kOps, "draw_texture_rec_ez", def, param<AnyObject>("texture"),
                                       param<TupleOrNone>("source_rec"), param<TupleOrNone>("position"));

// The whole texture at a position: the vec and qbvec forms differ in how the
// position and the colour are read only.
template <class Position, int (*SetPosition)(Vector2 *, Position), class Tint, int (*SetColor)(Color *, Tint)>
[[gnu::always_inline]] inline int draw_whole_record(const Texture2D &tex, Position position, Tint color, int flip) {
    Vector2 pos;
    Color tint;
    if (QB_UNLIKELY(SetPosition(&pos, position) < 0) || QB_UNLIKELY(SetColor(&tint, color) < 0)) return -1;
    return raylib_call<&EntryTable::_c_DrawTextureRec>(tex, whole_source(tex, flip), pos, tint);
}

template <class Position, int (*SetPosition)(Vector2 *, Position), class Tint, int (*SetColor)(Color *, Tint)>
inline int draw_whole_texture_impl(PyObject *texture, Position position, Tint color, int flip) {
    Texture2D tex;
    if (QB_UNLIKELY(!raylib_ready<&EntryTable::_c_DrawTextureRec>()) || QB_UNLIKELY(get_c_texture(&tex, texture) < 0))
        return -1;
    return draw_whole_record<Position, SetPosition, Tint, SetColor>(tex, position, color, flip);
}

// What the whole-texture operation D does with the texture of the binding
// RenderTexture whose bytes are `target`, read where it sits in the record;
// D's traceback entry on failure.
template <const auto &D, class Position, int (*SetPosition)(Vector2 *, Position), class Tint,
          int (*SetColor)(Color *, Tint)>
[[gnu::always_inline]] inline int draw_target_texture(const char *target, Position position, Tint color, int flip) {
    const Texture2D tex = qb_raylib::target_texture(target);  // a copy: the conversions may run code
    if (QB_LIKELY(raylib_ready<&EntryTable::_c_DrawTextureRec>()) &&
        QB_LIKELY((draw_whole_record<Position, SetPosition, Tint, SetColor>(tex, position, color, flip) == 0)))
        return 0;
    qbrt::add_entry_of<D>();
    return -1;
}

inline constexpr auto c_draw_texture_vec =
    qbrt::op<draw_whole_texture_impl<PyObject *, set_vector2_tuple, PyObject *, set_color>>(
        kOps, "c_draw_texture_vec", native, param<AnyObject>("texture"), param<TupleOrNone>("position"),
        param<TupleOrNone>("color"), param<Truth>("flip"));
inline int draw_texture_vec_fast(PyObject *const *a, Py_ssize_t nargs) {
    return over_texture<&EntryTable::_c_DrawTextureRec, 4>(a, nargs, [a](auto fn, const Texture2D &tex) {
        Vector2 pos;
        Color tint;
        int flip;
        if (!quick_vector2(a[1], pos) || !quick_color(a[2], tint) || !quick_truth(a[3], flip)) return false;
        fn(tex, whole_source(tex, flip), pos, tint);
        return true;
    });
}
inline constexpr auto draw_texture_vec =
    qbrt::twin<c_draw_texture_vec>("draw_texture_vec", cpdef).fast_path(draw_texture_vec_fast);

inline int draw_texture_vec_ez_impl(PyObject *texture, PyObject *position, int flip) {
    return qbrt::call<c_draw_texture_vec>(texture, position, K.white, flip);
}
inline constexpr auto draw_texture_vec_ez =
    qbrt::op<draw_texture_vec_ez_impl>(kOps, "draw_texture_vec_ez", def, param<AnyObject>("texture"),
                                       param<TupleOrNone>("position"), param<Truth>("flip"));

inline constexpr auto c_draw_texture_qbvec =
    qbrt::op<draw_whole_texture_impl<QbVector2Object *, set_vector2_qbvector2, QbRectObject *, set_color_qbrect>>(
        kOps, "c_draw_texture_qbvec", native, param<AnyObject>("texture"), param<Vec2OrNone>("position"),
        param<RectOrNone>("color"), param<Truth>("flip"));
inline int draw_texture_qbvec_fast(PyObject *const *a, Py_ssize_t nargs) {
    return over_texture<&EntryTable::_c_DrawTextureRec, 4>(a, nargs, [a](auto fn, const Texture2D &tex) {
        Vector2 pos;
        Color tint;
        int flip;
        if (!quick_vector2_qbvector2(a[1], pos) || !quick_color_qbrect(a[2], tint) || !quick_truth(a[3], flip))
            return false;
        fn(tex, whole_source(tex, flip), pos, tint);
        return true;
    });
}
inline constexpr auto draw_texture_qbvec =
    qbrt::twin<c_draw_texture_qbvec>("draw_texture_qbvec", def).fast_path(draw_texture_qbvec_fast);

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

inline int c_draw_texture_pro_impl(PyObject *texture, PyObject *source_rec, PyObject *dest_rec, PyObject *origin,
                                   float rotation, PyObject *color) {
    Texture2D tex;
    Rectangle src, dest;
    Vector2 org;
    Color tint;
    if (QB_UNLIKELY(!raylib_ready<&EntryTable::_c_DrawTexturePro>()) || QB_UNLIKELY(get_c_texture(&tex, texture) < 0) ||
        QB_UNLIKELY(set_rectangle_1tuple(&src, source_rec) < 0) ||
        QB_UNLIKELY(set_rectangle_1tuple(&dest, dest_rec) < 0) || QB_UNLIKELY(set_vector2_tuple(&org, origin) < 0) ||
        QB_UNLIKELY(set_color(&tint, color) < 0))
        return -1;
    return raylib_call<&EntryTable::_c_DrawTexturePro>(tex, src, dest, org, rotation, tint);
}
inline constexpr auto c_draw_texture_pro =
    qbrt::op<c_draw_texture_pro_impl>(kOps, "c_draw_texture_pro", native, param<AnyObject>("texture"),
                                      param<TupleOrNone>("source_rec"), param<TupleOrNone>("dest_rec"),
                                      param<TupleOrNone>("origin"), param<Float32>("rotation"),
                                      param<TupleOrNone>("color"));
inline int draw_texture_pro_fast(PyObject *const *a, Py_ssize_t nargs) {
    return over_texture<&EntryTable::_c_DrawTexturePro, 6>(a, nargs, [a](auto fn, const Texture2D &tex) {
        Rectangle src, dest;
        Vector2 org;
        float rotation;
        Color tint;
        if (!quick_rect(a[1], src) || !quick_rect(a[2], dest) || !quick_vector2(a[3], org) ||
            !quick_float(a[4], rotation) || !quick_color(a[5], tint))
            return false;
        fn(tex, src, dest, org, rotation, tint);
        return true;
    });
}
inline constexpr auto draw_texture_pro =
    qbrt::twin<c_draw_texture_pro>("draw_texture_pro", cpdef).fast_path(draw_texture_pro_fast);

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
        if (const char *rec = direct_record(texture->render_texture, kRenderTextureRecord))
            return draw_target_texture<c_draw_texture_qbvec, QbVector2Object *, set_vector2_qbvector2, QbRectObject *,
                                       set_color_qbrect>(rec, position, color, flip);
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
