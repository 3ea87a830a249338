// Blend and texture modes and the background clear: one conversion at most,
// then one raylib call. The bridge pairs nothing; raylib gets the calls as
// they come.
#pragma once
#include "bridge.hpp"

namespace quba_raylib {

inline constexpr auto begin_blend_mode = qbrt::op<raylib_body<&EntryTable::_c_BeginBlendMode, int>>(
    kOps, "begin_blend_mode", cpdef, param<Int32>("mode"));
inline constexpr auto end_blend_mode =
    qbrt::op<raylib_body<&EntryTable::_c_EndBlendMode>>(kOps, "end_blend_mode", cpdef);

inline int begin_texture_mode_impl(PyObject *target) {
    RenderTexture2D rt;
    if (QB_UNLIKELY(!raylib_ready<&EntryTable::_c_BeginTextureMode>()) ||
        QB_UNLIKELY(get_c_render_texture(&rt, target) < 0))
        return -1;
    return raylib_call<&EntryTable::_c_BeginTextureMode>(rt);
}
// The fast paths (qbrt::FastPath): as drawing.hpp's.
inline int begin_texture_mode_fast(PyObject *const *a, Py_ssize_t nargs) {
    const auto fn = S.rl._c_BeginTextureMode;
    const char *rec = nargs == 1 ? direct_record(a[0], kRenderTextureRecord) : nullptr;
    if (!rec || !fn) return 0;
    fn(*reinterpret_cast<const RenderTexture2D *>(rec));
    return raylib_returned();
}
inline constexpr auto begin_texture_mode =
    qbrt::op<begin_texture_mode_impl>(kOps, "begin_texture_mode", cpdef, param<AnyObject>("target"))
        .fast_path(begin_texture_mode_fast);

inline constexpr auto end_texture_mode =
    qbrt::op<raylib_body<&EntryTable::_c_EndTextureMode>>(kOps, "end_texture_mode", cpdef);

inline int c_clear_background_impl(PyObject *color) {
    Color tint;
    if (QB_UNLIKELY(!raylib_ready<&EntryTable::_c_ClearBackground>()) || QB_UNLIKELY(set_color(&tint, color) < 0))
        return -1;
    return raylib_call<&EntryTable::_c_ClearBackground>(tint);
}
inline constexpr auto c_clear_background =
    qbrt::op<c_clear_background_impl>(kOps, "c_clear_background", native, param<TupleOrNone>("color"));
inline int clear_background_fast(PyObject *const *a, Py_ssize_t nargs) {
    Color tint;
    const auto fn = S.rl._c_ClearBackground;
    if (nargs != 1 || !fn || !quick_color(a[0], tint)) return 0;
    fn(tint);
    return raylib_returned();
}
inline constexpr auto clear_background =
    qbrt::twin<c_clear_background>("clear_background", cpdef).fast_path(clear_background_fast);

}  // namespace quba_raylib
