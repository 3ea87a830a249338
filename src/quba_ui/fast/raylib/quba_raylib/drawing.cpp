// Texture drawing: the `c_` entries do the work; the cpdef-style entries
// (draw_texture_rec/_vec/_pro) wrap their twins; the Python-visible functions
// parse, test the declared types and call the `_impl` forms directly.
#include "bridge.hpp"

namespace quba_raylib {

namespace {

// The whole texture as the source, upside down when flipped. The height is
// negated as a 32-bit integer (wrapping at INT_MIN) before it becomes a float.
inline Rectangle whole_source(const Texture2D &tex, int flip) {
    // Subtracting in unsigned arithmetic avoids signed overflow, which is undefined in C++. A
    // height of 64 becomes 0xFFFFFFC0 and casts back to -64; INT_MIN maps to itself.
    int32_t h = flip ? static_cast<int32_t>(0u - static_cast<uint32_t>(tex.height)) : tex.height;
    Rectangle r;
    // Only the height carries the flip: raylib mirrors a source rectangle of negative height
    // vertically, so the origin stays at 0, 0. A flipped 128 by 64 texture gives (0, 0, 128, -64).
    set_rectangle_4vals(&r, 0.0f, 0.0f, tex.width, h);
    return r;
}

// Tests the type only. No length is passed in, so a tuple with too few items gets through here and
// is refused later, when the converters check its size.
inline bool is_tuple_arg(PyObject *o, const char *name) {
    return qbrt::arg_type_ok(o, &PyTuple_Type, true, name, true);
}

}  // namespace

// Converts the arguments into stack records in parameter order and stops at the first failure, so
// raylib is reached only once all four are filled. The records start uninitialised and must not be
// read on the failure path.
int c_draw_texture_rec_impl(PyObject *texture, PyObject *source_rec, PyObject *position, PyObject *color) {
    Texture2D tex;
    Rectangle src;
    Vector2 pos;
    Color tint;
    // The entry point is tested before any argument is read, so when it is not available no Python
    // conversion code runs and the call below is not made.
    if (QB_LIKELY(QB_NEED(DrawTextureRec)) && QB_LIKELY(get_c_texture_fast(&tex, texture) == 0) &&
        QB_LIKELY(set_rectangle_1tuple_impl(&src, source_rec) == 0) &&
        QB_LIKELY(set_vector2_tuple_impl(&pos, position) == 0) && QB_LIKELY(set_color_impl(&tint, color) == 0)) {
        // The 0 that follows means the call was made, not that it succeeded: an exception raised
        // during it is still pending, and callers have to look for it.
        S.rl._c_DrawTextureRec(tex, src, pos, tint);
        return 0;
    }
    QB_TB("c_draw_texture_rec");
    return -1;
}

// Adds a traceback entry on top of the one from the c_ form, so a failed conversion shows both
// names. The exception itself is left as it was raised.
int draw_texture_rec_impl(PyObject *texture, PyObject *source_rec, PyObject *position, PyObject *color) {
    if (QB_LIKELY(c_draw_texture_rec_impl(texture, source_rec, position, color) == 0)) return 0;
    QB_TB("draw_texture_rec");
    return -1;
}

int c_draw_texture_vec_impl(PyObject *texture, PyObject *position, PyObject *color, int flip) {
    Texture2D tex;
    Vector2 pos;
    Color tint;
    if (QB_LIKELY(QB_NEED(DrawTextureRec)) && QB_LIKELY(get_c_texture_fast(&tex, texture) == 0) &&
        QB_LIKELY(set_vector2_tuple_impl(&pos, position) == 0) && QB_LIKELY(set_color_impl(&tint, color) == 0)) {
        // The source is derived from the converted record, so the texture has to be read before
        // this point. Any nonzero flip turns the image over.
        S.rl._c_DrawTextureRec(tex, whole_source(tex, flip), pos, tint);
        return 0;
    }
    QB_TB("c_draw_texture_vec");
    return -1;
}

int draw_texture_vec_impl(PyObject *texture, PyObject *position, PyObject *color, int flip) {
    if (QB_LIKELY(c_draw_texture_vec_impl(texture, position, color, flip) == 0)) return 0;
    QB_TB("draw_texture_vec");
    return -1;
}

// The object pointers are used as typed, so callers must check the types first. The position goes
// through attribute reads that add 0.01, so (10, 20) is drawn at about (10.01, 20.01). The colour
// takes r, g, b and a from x, y, w and h; unlike a three-item tuple, there is no default alpha of
// 255.
int c_draw_texture_qbvec_impl(PyObject *texture, QbVector2Object *position, QbRectObject *color, int flip) {
    Texture2D tex;
    Vector2 pos;
    Color tint;
    if (QB_LIKELY(QB_NEED(DrawTextureRec)) && QB_LIKELY(get_c_texture_fast(&tex, texture) == 0) &&
        QB_LIKELY(set_vector2_qbvector2_impl(&pos, position) == 0) &&
        QB_LIKELY(set_color_qbrect_impl(&tint, color) == 0)) {
        S.rl._c_DrawTextureRec(tex, whole_source(tex, flip), pos, tint);
        return 0;
    }
    QB_TB("c_draw_texture_qbvec");
    return -1;
}

// There is no flip parameter: the source rectangle is passed on with its signs, so a caller can
// mirror the image with a negative height. The source is converted before the destination, so if
// both are bad the source's error is the one raised.
int c_draw_texture_pro_impl(PyObject *texture, PyObject *source_rec, PyObject *dest_rec, PyObject *origin,
                            float rotation, PyObject *color) {
    Texture2D tex;
    Rectangle src, dest;
    Vector2 org;
    Color tint;
    if (QB_LIKELY(QB_NEED(DrawTexturePro)) && QB_LIKELY(get_c_texture_fast(&tex, texture) == 0) &&
        QB_LIKELY(set_rectangle_1tuple_impl(&src, source_rec) == 0) &&
        QB_LIKELY(set_rectangle_1tuple_impl(&dest, dest_rec) == 0) &&
        QB_LIKELY(set_vector2_tuple_impl(&org, origin) == 0) && QB_LIKELY(set_color_impl(&tint, color) == 0)) {
        S.rl._c_DrawTexturePro(tex, src, dest, org, rotation, tint);
        return 0;
    }
    QB_TB("c_draw_texture_pro");
    return -1;
}

int draw_texture_pro_impl(PyObject *texture, PyObject *source_rec, PyObject *dest_rec, PyObject *origin,
                          float rotation, PyObject *color) {
    if (QB_LIKELY(c_draw_texture_pro_impl(texture, source_rec, dest_rec, origin, rotation, color) == 0)) return 0;
    QB_TB("draw_texture_pro");
    return -1;
}

// ---- native entries ----

void c_draw_texture_rec(PyObject *texture, PyObject *source_rec, PyObject *position, PyObject *color) {
    // The status is dropped because the entry returns void. A native caller learns of a failure
    // only from the pending exception and must test for it before running more Python code.
    c_draw_texture_rec_impl(texture, source_rec, position, color);
}

// The last, unnamed parameter is the dispatch flag. It is accepted for the signature and ignored,
// so either value takes the same path.
void draw_texture_rec(PyObject *texture, PyObject *source_rec, PyObject *position, PyObject *color, int) {
    draw_texture_rec_impl(texture, source_rec, position, color);
}

void c_draw_texture_vec(PyObject *texture, PyObject *position, PyObject *color, int flip) {
    c_draw_texture_vec_impl(texture, position, color, flip);
}

void draw_texture_vec(PyObject *texture, PyObject *position, PyObject *color, int flip, int) {
    draw_texture_vec_impl(texture, position, color, flip);
}

// No type check happens on this route; the caller vouches for both object pointers.
void c_draw_texture_qbvec(PyObject *texture, QbVector2Object *position, QbRectObject *color, int flip) {
    c_draw_texture_qbvec_impl(texture, position, color, flip);
}

void c_draw_texture_pro(PyObject *texture, PyObject *source_rec, PyObject *dest_rec, PyObject *origin,
                        float rotation, PyObject *color) {
    c_draw_texture_pro_impl(texture, source_rec, dest_rec, origin, rotation, color);
}

void draw_texture_pro(PyObject *texture, PyObject *source_rec, PyObject *dest_rec, PyObject *origin,
                      float rotation, PyObject *color, int) {
    draw_texture_pro_impl(texture, source_rec, dest_rec, origin, rotation, color);
}

// ---- Python-visible functions ----
// Order of the checks: argument parsing, then `flip` / `rotation`, then the
// declared types in parameter order, then the work. A raylib call cannot be
// told to fail, so an exception pending after it is the call's failure.

QB_PYFUNC(draw_texture_rec) {
    const qbrt::Params &params = sig::draw_texture_rec;
    // Sized to the four declared parameters. No exit path releases these items, so they are
    // treated as borrowed from the caller.
    PyObject *a[4] = {};
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    // The texture is not tested here: any object is accepted, and one that is not a binding record
    // is read attribute by attribute during conversion.
    if (!is_tuple_arg(a[1], "source_rec") || !is_tuple_arg(a[2], "position") || !is_tuple_arg(a[3], "color"))
        goto error;
    if (draw_texture_rec_impl(a[0], a[1], a[2], a[3]) < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("draw_texture_rec");
    return nullptr;
}

QB_PYFUNC(draw_texture_rec_ez) {
    const qbrt::Params &params = sig::draw_texture_rec_ez;
    PyObject *a[3] = {};
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    if (!is_tuple_arg(a[1], "source_rec") || !is_tuple_arg(a[2], "position")) goto error;
    // Goes straight to the c_ form with the shared tint, so a failure shows no draw_texture_rec
    // entry. The tint needs no type test because it does not come from the caller.
    if (c_draw_texture_rec_impl(a[0], a[1], a[2], S.white) < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("draw_texture_rec_ez");
    return nullptr;
}

QB_PYFUNC(draw_texture_vec) {
    const qbrt::Params &params = sig::draw_texture_vec;
    PyObject *a[4] = {};
    // Declared without a value because C++ does not let the gotos below jump past an initialised
    // variable.
    int flip;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    // A negative result means the truth test raised. If flip raises and position is also a list,
    // the error from flip is the one reported.
    if ((flip = qbrt::as_truth(a[3])) < 0) goto error;
    if (!is_tuple_arg(a[1], "position") || !is_tuple_arg(a[2], "color")) goto error;
    if (draw_texture_vec_impl(a[0], a[1], a[2], flip) < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("draw_texture_vec");
    return nullptr;
}

QB_PYFUNC(draw_texture_vec_ez) {
    const qbrt::Params &params = sig::draw_texture_vec_ez;
    PyObject *a[3] = {};
    int flip;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    if ((flip = qbrt::as_truth(a[2])) < 0) goto error;
    if (!is_tuple_arg(a[1], "position")) goto error;
    if (c_draw_texture_vec_impl(a[0], a[1], S.white, flip) < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("draw_texture_vec_ez");
    return nullptr;
}

QB_PYFUNC(draw_texture_qbvec) {
    const qbrt::Params &params = sig::draw_texture_qbvec;
    PyObject *a[4] = {};
    int flip;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    if ((flip = qbrt::as_truth(a[3])) < 0) goto error;
    // The last flag is false here but true for tuples. These tests must come before the casts
    // below, which check nothing themselves.
    if (!qbrt::arg_type_ok(a[1], S.QbVector2, true, "position", false) ||
        !qbrt::arg_type_ok(a[2], S.QbRect, true, "color", false))
        goto error;
    if (c_draw_texture_qbvec_impl(a[0], reinterpret_cast<QbVector2Object *>(a[1]),
                                  reinterpret_cast<QbRectObject *>(a[2]), flip) < 0 ||
        PyErr_Occurred())
        goto error;
    Py_RETURN_NONE;
error:
    QB_TB("draw_texture_qbvec");
    return nullptr;
}

QB_PYFUNC(draw_texture_qbvec_ez) {
    const qbrt::Params &params = sig::draw_texture_qbvec_ez;
    PyObject *a[3] = {};
    int flip, r;
    PyObject *color;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    if ((flip = qbrt::as_truth(a[2])) < 0) goto error;
    if (!qbrt::arg_type_ok(a[1], S.QbVector2, true, "position", false)) goto error;
    // Looked up at every call: rebinding the module attribute changes later tints.
    color = qbrt::lookup_global(S.core.dict, S.core.builtins, S.base_color_qbvec_ez);
    if (!color) goto error;
    // The module attribute can be rebound to any object, so its type is tested before the cast.
    // None passes this test and is refused later by the colour conversion.
    if (QB_UNLIKELY(color != Py_None && !PyObject_TypeCheck(color, S.QbRect))) {
        qbrt::raise_cannot_convert(color, S.QbRect);
        // Released only after the message has been built from it, and before the jump, since the
        // error label does not release it.
        Py_DECREF(color);
        goto error;
    }
    // The result is kept so that the colour, an owned reference, stays alive through the call and
    // is released once on both outcomes before the status is tested.
    r = c_draw_texture_qbvec_impl(a[0], reinterpret_cast<QbVector2Object *>(a[1]),
                                  reinterpret_cast<QbRectObject *>(color), flip);
    Py_DECREF(color);
    if (r < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("draw_texture_qbvec_ez");
    return nullptr;
}

QB_PYFUNC(draw_texture_pro) {
    const qbrt::Params &params = sig::draw_texture_pro;
    PyObject *a[6] = {};
    double rotation;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    // Converted as a double so the failure test sees the unnarrowed value; it becomes a float only
    // when passed on.
    rotation = qbrt::as_double(a[4]);
    if (qbrt::double_failed(rotation)) goto error;
    // Item 4 is missing from these tests because the rotation has already been converted above.
    if (!is_tuple_arg(a[1], "source_rec") || !is_tuple_arg(a[2], "dest_rec") || !is_tuple_arg(a[3], "origin") ||
        !is_tuple_arg(a[5], "color"))
        goto error;
    if (draw_texture_pro_impl(a[0], a[1], a[2], a[3], static_cast<float>(rotation), a[5]) < 0 || PyErr_Occurred())
        goto error;
    Py_RETURN_NONE;
error:
    QB_TB("draw_texture_pro");
    return nullptr;
}

}  // namespace quba_raylib
