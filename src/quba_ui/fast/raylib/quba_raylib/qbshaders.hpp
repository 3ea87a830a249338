// The shader family on QbShader objects: entries of the native table for
// sibling modules and Python functions over them, plus the two array setters
// that send a whole uniform array in one raylib call. The record is copied
// from the object's fields, so nothing about the shader itself can fail.
#pragma once
#include "qbrt/containers.hpp"
#include "shaders.hpp"

namespace quba_raylib {

// The arrays (qbshaders.cpp): a list or tuple walked by index, anything else
// iterated; an element of the Vector4 array is a mapping with keys x, y, z, w.
int build_vec4_array(PyObject *values, qbrt::Vec<Vector4> &out);
int build_float_array(PyObject *values, qbrt::Vec<float> &out);

// The two array entries take a libstdc++ std::vector by value: three pointers
// (begin, end, end of storage) over contiguous 16-byte Vector4 records (x, y,
// z, w float32, no gaps) or 4-byte floats; the element count is (end - begin)
// / element size. Under the Itanium C++ ABI the caller builds that object,
// passes its address in the argument's integer register, and destroys it after
// the call returns; the entry only reads it and never frees or keeps it. The
// Python functions build theirs in PyMem storage with the same layout.
template <class T, int (*Build)(PyObject *, qbrt::Vec<T> &)>
struct ArrayOf : qbrt::KindBase {
    using C = qbrt::StdVectorLayout<T>;
    // out of line: the loop has the registers to itself
    [[gnu::noinline]] static bool convert(PyObject *o, C &out) {
        qbrt::Vec<T> built;
        if (Build(o, built) != 0) return false;
        out.adopt(built);
        return true;
    }
};
using Vec4Array = ArrayOf<Vector4, build_vec4_array>;
using FloatArray = ArrayOf<float, build_float_array>;

inline int begin_qbshader_mode_impl(const Shader &s) {
    if (raylib_call<&EntryTable::_c_BeginShaderMode>(s) < 0) return -1;
    return QB_UNLIKELY(PyErr_Occurred() != nullptr) ? -1 : 0;  // what raylib left pending
}
inline constexpr auto begin_qbshader_mode =
    qbrt::op<begin_qbshader_mode_impl, qbrt::ReturnsNone>(kOps, "begin_qbshader_mode", native,
                                                          param<QbShaderRecord>("shader"))
        .reads_after(raylib_ready<&EntryTable::_c_BeginShaderMode>);

inline constexpr auto get_qbshader_location = qbrt::op<shader_location_impl, qbrt::ReturnsInt>(
    kOps, "get_qbshader_location", cpdef, param<QbShaderRecord>("shader"), param<StrOrNone>("name"));

inline constexpr auto set_qbshader_value =
    qbrt::op<shader_value_impl>(kOps, "set_qbshader_value", cpdef, param<QbShaderRecord>("shader"),
                                param<Int32>("loc_index"), param<TupleOrNone>("value"), param<Int32>("uniform_type"));

inline constexpr auto set_qbshader_value_vec2_qbvec =
    shader_vector_op<QbShaderRecord, send_shader_vec2_attrs, Vec2OrNone>("set_qbshader_value_vec2_qbvec", cpdef);
inline constexpr auto set_qbshader_value_vec2_tuple =
    shader_vector_op<QbShaderRecord, send_shader_vec2_tuple, TupleOrNone>("set_qbshader_value_vec2_tuple", cpdef);
inline constexpr auto set_qbshader_value_vec4_tuple =
    shader_vector_op<QbShaderRecord, send_shader_vec4_tuple, TupleOrNone>("set_qbshader_value_vec4_tuple", cpdef);

// An empty array sends nothing, so it needs no raylib slot either.
template <class T, int UniformType>
inline int set_qbshader_array_impl(const Shader &s, int loc_index, const qbrt::StdVectorLayout<T> &values) {
    if (values.empty()) return 0;
    return raylib_call<&EntryTable::_c_SetShaderValueV>(s, loc_index, static_cast<const void *>(values.data()),
                                                        UniformType, static_cast<int>(values.size()));
}
inline constexpr auto set_qbshader_value_vec4_v = qbrt::op<set_qbshader_array_impl<Vector4, 3>>(
    kOps, "set_qbshader_value_vec4_v", cpdef, param<QbShaderRecord>("shader"), param<Int32>("loc_index"),
    param<Vec4Array>("values"));
inline constexpr auto set_qbshader_value_float_v = qbrt::op<set_qbshader_array_impl<float, 0>>(
    kOps, "set_qbshader_value_float_v", cpdef, param<QbShaderRecord>("shader"), param<Int32>("loc_index"),
    param<FloatArray>("values"));

inline constexpr auto set_qbshader_value_float = qbrt::op<shader_scalar_impl<float, 0>>(
    kOps, "set_qbshader_value_float", cpdef, param<QbShaderRecord>("shader"), param<Int32>("loc_index"),
    param<Float32>("value"));
inline constexpr auto set_qbshader_value_int = qbrt::op<shader_scalar_impl<int, 4>>(
    kOps, "set_qbshader_value_int", cpdef, param<QbShaderRecord>("shader"), param<Int32>("loc_index"),
    param<Int32>("value"));

}  // namespace quba_raylib
