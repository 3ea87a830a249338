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

inline constexpr auto begin_texture_mode =
    qbrt::op<raylib_body<&EntryTable::_c_BeginTextureMode, const RenderTexture2D &>>(
        kOps, "begin_texture_mode", cpdef, param<RenderTextureArg>("target"))
        .reads_after(raylib_ready<&EntryTable::_c_BeginTextureMode>);

inline constexpr auto end_texture_mode =
    qbrt::op<raylib_body<&EntryTable::_c_EndTextureMode>>(kOps, "end_texture_mode", cpdef);

inline constexpr auto c_clear_background =
    qbrt::op<raylib_body<&EntryTable::_c_ClearBackground, const Color &>>(kOps, "c_clear_background", native,
                                                                        param<ColorTuple>("color"))
        .reads_after(raylib_ready<&EntryTable::_c_ClearBackground>);
inline constexpr auto clear_background = qbrt::twin<c_clear_background>("clear_background", cpdef);

}  // namespace quba_raylib
