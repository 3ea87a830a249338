// raylib's value records and entry table (qb_raylib.hpp, shared with the
// render texture module) and the keys of init_raylib_pointers.
#pragma once
#include "qb_capi.hpp"
#include "qb_raylib.hpp"

namespace quba_raylib {

using qb_raylib::Color;
using qb_raylib::EntryTable;
using qb_raylib::Rectangle;
using qb_raylib::RenderTexture2D;
using qb_raylib::Shader;
using qb_raylib::Texture2D;
using qb_raylib::Vector2;
using qb_raylib::Vector4;
using qb_raylib::BeginBlendMode_ptr, qb_raylib::BeginDrawing_ptr, qb_raylib::BeginShaderMode_ptr,
    qb_raylib::BeginTextureMode_ptr, qb_raylib::ClearBackground_ptr, qb_raylib::DrawTexturePro_ptr,
    qb_raylib::DrawTextureRec_ptr, qb_raylib::EndBlendMode_ptr, qb_raylib::EndDrawing_ptr,
    qb_raylib::EndShaderMode_ptr, qb_raylib::EndTextureMode_ptr, qb_raylib::GetShaderLocation_ptr,
    qb_raylib::SetShaderValue_ptr, qb_raylib::SetShaderValueV_ptr;

// The keys of init_raylib_pointers, in row order (the order slots are filled).
using qb_raylib::kRaylibFunctions;
inline constexpr const char *kEntryNames[kRaylibFunctions] = {
    "DrawTextureRec", "DrawTexturePro", "BeginBlendMode", "EndBlendMode", "BeginTextureMode",
    "EndTextureMode", "ClearBackground", "BeginShaderMode", "EndShaderMode", "SetShaderValue",
    "GetShaderLocation", "BeginDrawing", "EndDrawing", "SetShaderValueV",
};
static_assert(sizeof(EntryTable) == sizeof(kEntryNames));

}  // namespace quba_raylib
