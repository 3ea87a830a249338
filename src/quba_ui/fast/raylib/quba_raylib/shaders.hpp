// Shader mode and uniforms on raylib shaders given as plain objects with `id`
// and `locs` (read by _get_c_shader); end_shader_mode, the one way out of
// shader mode for both shader families; and the uniform bodies both share.
#pragma once
#include <cstddef>
#include <cstring>
#include "bridge.hpp"

namespace quba_raylib {

// The binding's Shader records give their id and the address of their
// location array from memory; other objects are read by attribute, `locs` as
// an address (a cffi pointer, which int() refuses, through uintptr_t).
// Anything but the binding's own record, out of line: the record read keeps
// the registers.
QB_COLD inline Shader shader_by_attribute(PyObject *py_shader) {
    uint32_t id;
    uint64_t locs;
    // (the record's 16 bytes, padding included, are the Shader's)
    if (Shader s; int taken = cffi_other(py_shader, kShaderRecord, &s, sizeof s)) {
        if (taken > 0) return s;
        goto error;
    }
    {
        qbrt::Ref v = qbrt::Ref::steal(qbrt::get_attr(py_shader, K.str_id));
        if (!v) goto error;
        id = qbrt::as_u32(v.get());
        if (qbrt::int_failed(id)) goto error;
    }
    {
        qbrt::Ref v = qbrt::Ref::steal(qbrt::get_attr(py_shader, K.str_locs));
        if (!v) goto error;
        locs = locs_address(v.get());
        if (qbrt::int_failed(locs)) goto error;
    }
    return Shader{id, reinterpret_cast<int32_t *>(static_cast<uintptr_t>(locs))};
error:
    QB_TB("_get_c_shader");
    return Shader{0, nullptr};
}

inline Shader _get_c_shader(PyObject *py_shader) {
    if (const char *rec = direct_record(py_shader, kShaderRecord)) {
        Shader s;
        std::memcpy(&s.id, rec + offsetof(Shader, id), sizeof s.id);
        std::memcpy(&s.locs, rec + offsetof(Shader, locs), sizeof s.locs);
        return s;
    }
    return shader_by_attribute(py_shader);
}

inline int begin_shader_mode_impl(PyObject *shader) {
    Shader s = _get_c_shader(shader);
    return shader_failed(s) ? -1 : raylib_call<&EntryTable::_c_BeginShaderMode>(s);
}
inline constexpr auto begin_shader_mode =
    qbrt::op<begin_shader_mode_impl>(kOps, "begin_shader_mode", def, param<AnyObject>("shader"));

inline constexpr auto end_shader_mode =
    qbrt::op<raylib_body<&EntryTable::_c_EndShaderMode>>(kOps, "end_shader_mode", cpdef);

// ---- uniforms, for both shader families ----
// The record of either family: a plain object read by _get_c_shader (which can
// fail), or a QbShader's own fields (which cannot).
inline bool shader_record(PyObject *shader, Shader &out) {
    out = _get_c_shader(shader);
    return !shader_failed(out);
}
inline bool shader_record(QbShaderObject *shader, Shader &out) {
    out = Shader{shader->id, shader->locs};
    return true;
}

template <class Sh>
inline int shader_location_impl(Sh shader, PyObject *name, int *location) {
    Shader s;
    return shader_record(shader, s) ? query_shader_location(s, name, location) : -1;
}

template <class Sh>
inline int shader_value_impl(Sh shader, int loc_index, PyObject *value, int uniform_type) {
    Shader s;
    return shader_record(shader, s) ? send_shader_value(s, loc_index, value, uniform_type) : -1;
}

template <class Sh, int (*Send)(Shader, int, PyObject *), class Value>
inline int shader_vector_impl(Sh shader, int loc_index, Value *value) {
    Shader s;
    return shader_record(shader, s) ? Send(s, loc_index, reinterpret_cast<PyObject *>(value)) : -1;
}

template <class Sh, class T, int UniformType>
inline int shader_scalar_impl(Sh shader, int loc_index, T value) {
    Shader s;
    return shader_record(shader, s) ? send_shader_scalar(s, loc_index, &value, UniformType) : -1;
}

// (shader, loc_index, value): the vector setters differ in the shader's kind,
// the value's class and the sender only.
template <class ShaderKind, int (*Send)(Shader, int, PyObject *), class ValueKind>
constexpr auto shader_vector_op(const char *name, OpKind kind) {
    using Value = std::remove_pointer_t<typename ValueKind::C>;
    return qbrt::op<shader_vector_impl<typename ShaderKind::C, Send, Value>>(
        kOps, name, kind, param<ShaderKind>("shader"), param<Int32>("loc_index"), param<ValueKind>("value"));
}

// ---- the functions over plain shader objects ----

inline constexpr auto get_shader_location = qbrt::op<shader_location_impl<PyObject *>, qbrt::ReturnsInt>(
    kOps, "get_shader_location", def, param<AnyObject>("shader"), param<StrOrNone>("name"));

inline constexpr auto set_shader_value =
    qbrt::op<shader_value_impl<PyObject *>>(kOps, "set_shader_value", def, param<AnyObject>("shader"),
                                            param<Int32>("loc_index"), param<TupleOrNone>("value"),
                                            param<Int32>("uniform_type"));

inline constexpr auto set_shader_value_vec2_qbvec =
    shader_vector_op<AnyObject, send_shader_vec2_attrs, Vec2OrNone>("set_shader_value_vec2_qbvec", def);
inline constexpr auto set_shader_value_vec2_tuple =
    shader_vector_op<AnyObject, send_shader_vec2_tuple, TupleOrNone>("set_shader_value_vec2_tuple", def);
inline constexpr auto set_shader_value_vec4_tuple =
    shader_vector_op<AnyObject, send_shader_vec4_tuple, TupleOrNone>("set_shader_value_vec4_tuple", def);

inline constexpr auto set_shader_value_float = qbrt::op<shader_scalar_impl<PyObject *, float, 0>>(
    kOps, "set_shader_value_float", def, param<AnyObject>("shader"), param<Int32>("loc_index"),
    param<Float32>("value"));

}  // namespace quba_raylib
