// The uniform senders both shader families share (each takes a ready Shader
// record, builds the value on the stack and makes one raylib call), and Shader
// records from plain objects with `id` and `locs`.
#include <cstddef>
#include <cstring>
#include "bridge.hpp"

namespace quba_raylib {

namespace {

// Python's integer conversion by __index__ only (a float fails), to 64 bits.
inline int64_t index_i64(PyObject *x) {
    if (QB_LIKELY(PyLong_CheckExact(x) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(x))))
        return PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(x));
    return PyLong_AsLongLong(x);  // __index__ for non-ints; -1 with the error set
}

// Reads attribute `x` then `y` of a vector-like object, each narrowed to a
// 32-bit float, without the 0.01 of the drawing positions.
int set_fval_from_qbvector2(Vector2 *vec, PyObject *value) {
    PyObject *names[2] = {K.str_x, K.str_y};
    float out[2] = {};
    for (int i = 0; i < 2; ++i) {
        qbrt::Ref attr = qbrt::Ref::steal(qbrt::get_attr(value, names[i]));
        if (!attr) goto error;
        double d = qbrt::as_double(attr.get());
        if (qbrt::double_failed(d)) goto error;
        out[i] = static_cast<float>(d);
    }
    vec->x = out[0];
    vec->y = out[1];
    return 0;
error:
    QB_TB("set_fval_from_qbvector2");
    return -1;
}

template <int N>
int send_float_tuple(Shader shader, int loc_index, PyObject *value, int uniform_type) {
    if (!raylib_ready<&EntryTable::_c_SetShaderValue>()) return -1;
    if (QB_UNLIKELY(!tuple_ok(value, N))) return refuse_tuple(value, N);
    // every item converted before one check (the first failure is raised)
    float v[N] = {};
    for (int i = 0; i < N; ++i) {
        double d = qbrt::as_double(PyTuple_GET_ITEM(value, i));
        if (QB_UNLIKELY(qbrt::double_failed(d)))
            return qbrt::convert_rest(i, N, [&](Py_ssize_t j) {
                return !qbrt::double_failed(qbrt::as_double(PyTuple_GET_ITEM(value, j)));
            });
        v[i] = static_cast<float>(d);
    }
    return raylib_call<&EntryTable::_c_SetShaderValue>(shader, loc_index, static_cast<const void *>(v), uniform_type);
}

}  // namespace

// ---- uniform senders shared with the QbShader family ----

int send_shader_value(Shader shader, int loc_index, PyObject *value, int uniform_type) {
    if (!raylib_ready<&EntryTable::_c_SetShaderValue>()) return -1;
    if (QB_UNLIKELY(!PyTuple_Check(value))) return refuse_tuple(value, 0);
    // Slots the tuple does not reach go to raylib as zeros; an item that
    // fails carries the failure value (-1, -1.0), the later items are still
    // converted (the first failure set aside meanwhile), and raylib is called
    // in every case before the first failure is raised.
    union {
        float f[4];
        int32_t i[4];
    } buf = {};
    const Py_ssize_t n = PyTuple_GET_SIZE(value) < 4 ? PyTuple_GET_SIZE(value) : 4;
    PyObject *const *items = &PyTuple_GET_ITEM(value, 0);
    int rc = 0;
    if (static_cast<unsigned>(uniform_type) <= 3u) {  // float, vec2, vec3, vec4
        const auto convert = [&](Py_ssize_t i) {
            const double d = qbrt::as_double(items[i]);  // -1.0 when it fails
            buf.f[i] = static_cast<float>(d);
            return !(QB_UNLIKELY(d == -1.0) && PyErr_Occurred());
        };
        for (Py_ssize_t i = 0; i < n; ++i)
            if (QB_UNLIKELY(!convert(i))) {
                rc = qbrt::convert_rest(i, n, convert);
                break;
            }
    } else {
        const auto convert = [&](Py_ssize_t i) {
            const int64_t v = index_i64(items[i]);  // -1 when it fails
            buf.i[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
            return !(QB_UNLIKELY(v == -1) && PyErr_Occurred());
        };
        for (Py_ssize_t i = 0; i < n; ++i)
            if (QB_UNLIKELY(!convert(i))) {
                rc = qbrt::convert_rest(i, n, convert);
                break;
            }
    }
    // raylib is called with the first failure pending, as it always was
    return raylib_call<&EntryTable::_c_SetShaderValue>(shader, loc_index, static_cast<const void *>(&buf), uniform_type) < 0
               ? -1
               : rc;
}

int send_shader_vec2_tuple(Shader shader, int loc_index, PyObject *value) {
    return send_float_tuple<2>(shader, loc_index, value, 1);
}

int send_shader_vec4_tuple(Shader shader, int loc_index, PyObject *value) {
    return send_float_tuple<4>(shader, loc_index, value, 3);
}

int send_shader_vec2_attrs(Shader shader, int loc_index, PyObject *value) {
    Vector2 vec{};
    if (!raylib_ready<&EntryTable::_c_SetShaderValue>() || set_fval_from_qbvector2(&vec, value) < 0) return -1;
    return raylib_call<&EntryTable::_c_SetShaderValue>(shader, loc_index, static_cast<const void *>(&vec), 1);
}

int query_shader_location(Shader shader, PyObject *name, int *location) {
    if (!raylib_ready<&EntryTable::_c_GetShaderLocation>()) return -1;
    if (QB_UNLIKELY(name == Py_None)) {
        qbrt::raise_none_has_no_attribute("encode");
        return -1;
    }
    // Strict UTF-8; the str keeps the encoded form, so an ASCII name costs no copy.
    const char *utf8 = PyUnicode_AsUTF8AndSize(name, nullptr);
    if (!utf8) return -1;
    if (raylib_call_for<&EntryTable::_c_GetShaderLocation>(location, shader, utf8) < 0) return -1;
    return QB_UNLIKELY(PyErr_Occurred() != nullptr) ? -1 : 0;  // what raylib left pending
}

}  // namespace quba_raylib
