// Shader mode and uniforms on raylib shaders given as plain objects with `id`
// and `locs` (read by _get_c_shader), and end_shader_mode, the one way out of
// shader mode for both shader families.
#pragma once
#include <cstddef>
#include <cstring>
#include "bridge.hpp"

namespace quba_raylib {

// The binding's Shader records give their id and the address of their
// location array from memory (their `locs` is a pointer object that int()
// refuses); other objects are read by attribute, `locs` as an address.
inline Shader _get_c_shader(PyObject *py_shader) {
    uint32_t id;
    uint64_t locs;
    if (const char *rec = binding_record(py_shader, kShaderRecord)) {
        if (QB_LIKELY(rec != &kNullRecord)) {
            Shader s;
            std::memcpy(&s.id, rec + offsetof(Shader, id), sizeof s.id);
            std::memcpy(&s.locs, rec + offsetof(Shader, locs), sizeof s.locs);
            return s;
        }
        raise_null_record(py_shader);
        goto error;
    }
    {
        qbrt::Ref v = qbrt::Ref::steal(qbrt::get_attr(py_shader, S.str_id));
        if (!v) goto error;
        id = qbrt::as_u32(v.get());
        if (qbrt::int_failed(id)) goto error;
    }
    {
        qbrt::Ref v = qbrt::Ref::steal(qbrt::get_attr(py_shader, S.str_locs));
        if (!v) goto error;
        locs = qbrt::as_size_t(v.get());
        if (qbrt::int_failed(locs)) goto error;
    }
    return Shader{id, reinterpret_cast<int32_t *>(static_cast<uintptr_t>(locs))};
error:
    QB_TB("_get_c_shader");
    return Shader{0, nullptr};
}

inline int begin_shader_mode_impl(PyObject *shader) {
    Shader s = _get_c_shader(shader);
    if (shader_failed(s) || QB_UNLIKELY(!QB_NEED(BeginShaderMode))) return -1;
    S.rl._c_BeginShaderMode(s);
    return 0;
}
inline constexpr auto begin_shader_mode =
    qbrt::op<begin_shader_mode_impl>(kOps, "begin_shader_mode", def, param<AnyObject>("shader"));

inline int end_shader_mode_impl() {
    if (QB_UNLIKELY(!QB_NEED(EndShaderMode))) return -1;
    S.rl._c_EndShaderMode();
    return 0;
}
inline constexpr auto end_shader_mode = qbrt::op<end_shader_mode_impl>(kOps, "end_shader_mode", cpdef);

inline int get_shader_location_impl(PyObject *shader, PyObject *name, int *location) {
    Shader s = _get_c_shader(shader);
    if (shader_failed(s)) return -1;
    return query_shader_location(s, name, location);
}
inline constexpr auto get_shader_location = qbrt::op<get_shader_location_impl, qbrt::ReturnsInt>(
    kOps, "get_shader_location", def, param<AnyObject>("shader"), param<StrOrNone>("name"));

inline int set_shader_value_impl(PyObject *shader, int loc_index, PyObject *value, int uniform_type) {
    Shader s = _get_c_shader(shader);
    if (shader_failed(s)) return -1;
    return send_shader_value(s, loc_index, value, uniform_type);
}
inline constexpr auto set_shader_value =
    qbrt::op<set_shader_value_impl>(kOps, "set_shader_value", def, param<AnyObject>("shader"),
                                    param<Int32>("loc_index"), param<TupleOrNone>("value"),
                                    param<Int32>("uniform_type"));

// (shader, loc_index, value): the vector setters differ in the value's class
// and the sender only.
template <int (*Send)(Shader, int, PyObject *), class Value>
inline int set_shader_vector_impl(PyObject *shader, int loc_index, Value *value) {
    Shader s = _get_c_shader(shader);
    if (shader_failed(s)) return -1;
    return Send(s, loc_index, reinterpret_cast<PyObject *>(value));
}
template <int (*Send)(Shader, int, PyObject *), class ValueKind>
constexpr auto shader_vector_op(const char *name) {
    using Value = std::remove_pointer_t<typename ValueKind::C>;
    return qbrt::op<set_shader_vector_impl<Send, Value>>(kOps, name, def, param<AnyObject>("shader"),
                                                          param<Int32>("loc_index"), param<ValueKind>("value"));
}
inline constexpr auto set_shader_value_vec2_qbvec =
    shader_vector_op<send_shader_vec2_attrs, Vec2OrNone>("set_shader_value_vec2_qbvec");
inline constexpr auto set_shader_value_vec2_tuple =
    shader_vector_op<send_shader_vec2_tuple, TupleOrNone>("set_shader_value_vec2_tuple");
inline constexpr auto set_shader_value_vec4_tuple =
    shader_vector_op<send_shader_vec4_tuple, TupleOrNone>("set_shader_value_vec4_tuple");

inline int set_shader_value_float_impl(PyObject *shader, int loc_index, float value) {
    Shader s = _get_c_shader(shader);
    if (shader_failed(s)) return -1;
    return send_shader_scalar(s, loc_index, &value, 0);
}
inline constexpr auto set_shader_value_float =
    qbrt::op<set_shader_value_float_impl>(kOps, "set_shader_value_float", def, param<AnyObject>("shader"),
                                          param<Int32>("loc_index"), param<Float32>("value"));

}  // namespace quba_raylib
