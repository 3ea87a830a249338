// Converters from Python arguments into raylib records: 0, or -1 with the
// exception set (and their own traceback entry where they carry one). Tuple
// items are read in place, never past the end.
#include <cstring>
#include "bridge.hpp"

namespace quba_raylib {

namespace {

// Python's float conversion of one item; false with the error set.
inline bool item_double(PyObject *t, Py_ssize_t i, double &out) {
    out = qbrt::as_double(PyTuple_GET_ITEM(t, i));
    return !qbrt::double_failed(out);
}

inline bool item_float(PyObject *t, Py_ssize_t i, float &out) {
    double d;
    if (!item_double(t, i, d)) return false;
    out = static_cast<float>(d);
    return true;
}

inline bool item_component(PyObject *t, Py_ssize_t i, uint8_t &out) {
    static_assert(PyLong_SHIFT < 31, "a compact int fits in 32 bits");
    // A compact int lies well inside the 32-bit range, where truncating its
    // double is the int itself: its low eight bits are the component.
    Py_ssize_t v;
    if (qbrt::quick_int(PyTuple_GET_ITEM(t, i), v)) {
        out = static_cast<uint8_t>(static_cast<size_t>(v));
        return true;
    }
    double d;
    if (!item_double(t, i, d)) return false;
    out = qbrt::colour_component(d);
    return true;
}

// One attribute read and converted; the value is released before returning.
template <class T, T (*Conv)(PyObject *)>
inline bool attr_int(PyObject *obj, PyObject *name, T &out) {
    PyObject *v = qbrt::get_attr(obj, name);
    if (QB_UNLIKELY(!v)) return false;
    out = Conv(v);
    Py_DECREF(v);
    return !qbrt::int_failed(out);
}

// `value + 0.01` with Python's addition, narrowed by the float rule. Exact
// floats and ints add in double precision without a temporary object.
inline bool offset_coordinate(PyObject *value, float &out) {
    double d;
    if (PyFloat_CheckExact(value)) {
        d = PyFloat_AS_DOUBLE(value);
    } else if (PyLong_CheckExact(value)) {
        d = PyLong_AsDouble(value);  // OverflowError for ints beyond a double, as int + float gives
        if (qbrt::double_failed(d)) return false;
    } else {
        PyObject *sum = PyNumber_Add(value, K.offset_001);
        if (!sum) return false;
        d = qbrt::as_double(sum);
        Py_DECREF(sum);
        if (qbrt::double_failed(d)) return false;
        out = static_cast<float>(d);
        return true;
    }
    out = static_cast<float>(d + 0.01);
    return true;
}

inline bool attr_offset(PyObject *obj, PyObject *name, float &out) {
    PyObject *v = qbrt::get_attr(obj, name);
    if (QB_UNLIKELY(!v)) return false;
    bool ok = offset_coordinate(v, out);
    Py_DECREF(v);
    return ok;
}

int texture_fields(Texture2D *out, PyObject *py_tex) {
    return attr_int<uint32_t, qbrt::as_u32>(py_tex, K.str_id, out->id) &&
                   attr_int<int32_t, qbrt::as_i32>(py_tex, K.str_width, out->width) &&
                   attr_int<int32_t, qbrt::as_i32>(py_tex, K.str_height, out->height) &&
                   attr_int<int32_t, qbrt::as_i32>(py_tex, K.str_mipmaps, out->mipmaps) &&
                   attr_int<int32_t, qbrt::as_i32>(py_tex, K.str_format, out->format)
               ? 0
               : -1;
}

int texture_attr(Texture2D *out, PyObject *py_rt, PyObject *name) {
    PyObject *v = qbrt::get_attr(py_rt, name);
    if (!v) return -1;
    int r = get_c_texture(out, v);
    Py_DECREF(v);
    return r;
}

}  // namespace

// Everything but a readable binding record: attribute by attribute.
int get_c_texture_other(Texture2D *out, PyObject *py_tex) {
    int taken = cffi_other(py_tex, kTextureRecord, out, sizeof *out);
    if (taken > 0 || (taken == 0 && QB_LIKELY(texture_fields(out, py_tex) == 0))) return 0;
    *out = Texture2D{};
    QB_TB("_get_c_texture");
    return -1;
}

int get_c_render_texture(RenderTexture2D *out, PyObject *py_rt) {
    if (const char *rec = direct_record(py_rt, kRenderTextureRecord)) {
        std::memcpy(out, rec, sizeof *out);
        return 0;
    }
    int taken = cffi_other(py_rt, kRenderTextureRecord, out, sizeof *out);
    if (taken > 0 || (taken == 0 && QB_LIKELY((attr_int<uint32_t, qbrt::as_u32>(py_rt, K.str_id, out->id) &&
                                               texture_attr(&out->texture, py_rt, K.str_texture) == 0 &&
                                               texture_attr(&out->depth, py_rt, K.str_depth) == 0))))
        return 0;
    *out = RenderTexture2D{};
    QB_TB("_get_c_render_texture");
    return -1;
}

int set_rectangle_1tuple_any(Rectangle *rect, PyObject *rect_value) {
    if (QB_UNLIKELY(!tuple_ok(rect_value, 4))) {
        refuse_tuple(rect_value, 4);
        QB_TB("set_rectangle_1tuple");
        return -1;
    }
    // Only failures past the first two items carry this converter's own entry.
    if (!item_float(rect_value, 0, rect->x) || !item_float(rect_value, 1, rect->y)) return -1;
    if (QB_LIKELY(item_float(rect_value, 2, rect->width) && item_float(rect_value, 3, rect->height))) return 0;
    QB_TB("set_rectangle_1tuple");
    return -1;
}

// Both items are read before the caller checks (the first failure is raised).
int set_vector2_tuple_any(Vector2 *vec, PyObject *pos) {
    if (QB_UNLIKELY(!tuple_ok(pos, 2))) return refuse_tuple(pos, 2);
    if (QB_UNLIKELY(!item_float(pos, 0, vec->x)))
        return qbrt::convert_rest(0, 2, [&](Py_ssize_t) { return item_float(pos, 1, vec->y); });
    return item_float(pos, 1, vec->y) ? 0 : -1;
}

int set_vector2_qbvector2_attrs(Vector2 *vec, QbVector2Object *pos) {
    auto *o = reinterpret_cast<PyObject *>(pos);
    if (QB_LIKELY(attr_offset(o, K.str_x, vec->x) && attr_offset(o, K.str_y, vec->y))) return 0;
    QB_TB("set_vector2_qbvector2");
    return -1;
}

// All components are read before the caller checks (the first failure is raised).
int set_color_any(Color *col, PyObject *color) {
    if (QB_UNLIKELY(!tuple_ok(color, 3))) return refuse_tuple(color, 3);
    uint8_t *const out[4] = {&col->r, &col->g, &col->b, &col->a};
    const Py_ssize_t n = PyTuple_GET_SIZE(color) > 3 ? 4 : 3;
    col->a = 255;
    for (Py_ssize_t i = 0; i < n; ++i)
        if (QB_UNLIKELY(!item_component(color, i, *out[i])))
            return qbrt::convert_rest(i, n, [&](Py_ssize_t j) { return item_component(color, j, *out[j]); });
    return 0;
}

int set_color_qbrect(Color *col, QbRectObject *rect) {
    if (QB_UNLIKELY(reinterpret_cast<PyObject *>(rect) == Py_None)) {
        qbrt::raise_not_subscriptable_none();
        return -1;
    }
    *col = qb_raylib::qbrect_color(rect);
    return 0;
}

QB_COLD int refuse_tuple(PyObject *t, Py_ssize_t need) {
    if (t == Py_None)
        qbrt::raise_not_subscriptable_none();
    else if (!PyTuple_Check(t))
        qbrt::raise_expected("tuple", t);
    else
        qbrt::raise_short_tuple(need, PyTuple_GET_SIZE(t));
    return -1;
}

}  // namespace quba_raylib
