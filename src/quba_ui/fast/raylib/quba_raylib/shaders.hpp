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

// A shader as the bodies take it (qbrt::Record): the binding's Shader record
// read in place, any other object by _get_c_shader; a QbShader's own fields.
inline int read_shader(Shader *out, PyObject *py_shader) {
    *out = _get_c_shader(py_shader);
    return shader_failed(*out) ? -1 : 0;
}
[[gnu::always_inline]] inline bool quick_shader(PyObject *o, Shader &out) {
    const char *rec = direct_record(o, kShaderRecord);
    if (!rec) return false;
    std::memcpy(&out.id, rec + offsetof(Shader, id), sizeof out.id);
    std::memcpy(&out.locs, rec + offsetof(Shader, locs), sizeof out.locs);
    return true;
}
// A native caller may hand the entries None, whose memory is no QbShader's:
// refused as the Python functions refuse it. Any other object is taken as the
// interface types it (a sibling module's QbShader need not be this one's class).
inline int read_qbshader(Shader *out, QbShaderObject *shader) {
    if (QB_UNLIKELY(reinterpret_cast<PyObject *>(shader) == Py_None)) {
        qbrt::raise_arg_none("shader");
        return -1;
    }
    *out = Shader{shader->id, shader->locs};
    return 0;
}
[[gnu::always_inline]] inline bool quick_qbshader(PyObject *o, Shader &out) {
    if (!Py_IS_TYPE(o, I.QbShader)) return false;
    const auto *shader = qbrt::as<QbShaderObject>(o);
    out = Shader{shader->id, shader->locs};
    return true;
}
using ShaderArg = qbrt::Record<AnyObject, Shader, read_shader, quick_shader>;
using QbShaderRecord = qbrt::Record<QbShaderArg, Shader, read_qbshader, quick_qbshader>;

inline constexpr auto begin_shader_mode = qbrt::op<raylib_body<&EntryTable::_c_BeginShaderMode, const Shader &>>(
    kOps, "begin_shader_mode", def, param<ShaderArg>("shader"));

inline constexpr auto end_shader_mode =
    qbrt::op<raylib_body<&EntryTable::_c_EndShaderMode>>(kOps, "end_shader_mode", cpdef);

// ---- uniforms, for both shader families ----
// The bodies take the record of either family (ShaderArg, QbShaderRecord).

inline int shader_location_impl(const Shader &s, PyObject *name, int *location) {
    return query_shader_location(s, name, location);
}

inline int shader_value_impl(const Shader &s, int loc_index, PyObject *value, int uniform_type) {
    return send_shader_value(s, loc_index, value, uniform_type);
}

template <int (*Send)(Shader, int, PyObject *), class Value>
inline int shader_vector_impl(const Shader &s, int loc_index, Value *value) {
    return Send(s, loc_index, reinterpret_cast<PyObject *>(value));
}

template <class T, int UniformType>
inline int shader_scalar_impl(const Shader &s, int loc_index, T value) {
    return send_shader_scalar(s, loc_index, &value, UniformType);
}

// (shader, loc_index, value): the vector setters differ in the shader's kind,
// the value's class and the sender only.
template <class ShaderKind, int (*Send)(Shader, int, PyObject *), class ValueKind>
constexpr auto shader_vector_op(const char *name, OpKind kind) {
    using Value = std::remove_pointer_t<typename ValueKind::C>;
    return qbrt::op<shader_vector_impl<Send, Value>>(kOps, name, kind, param<ShaderKind>("shader"),
                                                     param<Int32>("loc_index"), param<ValueKind>("value"));
}

// ---- the functions over plain shader objects ----

inline constexpr auto get_shader_location = qbrt::op<shader_location_impl, qbrt::ReturnsInt>(
    kOps, "get_shader_location", def, param<ShaderArg>("shader"), param<StrOrNone>("name"));

inline constexpr auto set_shader_value =
    qbrt::op<shader_value_impl>(kOps, "set_shader_value", def, param<ShaderArg>("shader"), param<Int32>("loc_index"),
                                param<TupleOrNone>("value"), param<Int32>("uniform_type"));

inline constexpr auto set_shader_value_vec2_qbvec =
    shader_vector_op<ShaderArg, send_shader_vec2_attrs, Vec2OrNone>("set_shader_value_vec2_qbvec", def);
inline constexpr auto set_shader_value_vec2_tuple =
    shader_vector_op<ShaderArg, send_shader_vec2_tuple, TupleOrNone>("set_shader_value_vec2_tuple", def);
inline constexpr auto set_shader_value_vec4_tuple =
    shader_vector_op<ShaderArg, send_shader_vec4_tuple, TupleOrNone>("set_shader_value_vec4_tuple", def);

inline constexpr auto set_shader_value_float = qbrt::op<shader_scalar_impl<float, 0>>(
    kOps, "set_shader_value_float", def, param<ShaderArg>("shader"), param<Int32>("loc_index"),
    param<Float32>("value"));

}  // namespace quba_raylib
