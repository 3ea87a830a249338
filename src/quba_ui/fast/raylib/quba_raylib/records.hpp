// raylib's value records, byte for byte as raylib declares them, and the
// entry table of raylib function addresses handed in at run time.
#pragma once
#include <cstddef>
#include <cstdint>
#include "qb_capi.hpp"

namespace quba_raylib {

struct Vector2 { float x, y; };
using Vector4 = qb_capi::Vector4;  // the element of a uniform array: part of the native table's interface
struct Rectangle { float x, y, width, height; };
struct Texture2D { uint32_t id; int32_t width, height, mipmaps, format; };
struct Shader { uint32_t id; int32_t *locs; };
struct Color { uint8_t r, g, b, a; };
struct RenderTexture2D { uint32_t id; Texture2D texture; Texture2D depth; };

static_assert(sizeof(Vector2) == 8 && sizeof(Vector4) == 16 && sizeof(Rectangle) == 16);
static_assert(sizeof(Texture2D) == 20 && offsetof(Texture2D, width) == 4 && offsetof(Texture2D, format) == 16);
static_assert(sizeof(Shader) == 16 && offsetof(Shader, locs) == 8);
static_assert(sizeof(Color) == 4 && offsetof(Color, a) == 3);
static_assert(sizeof(RenderTexture2D) == 44 && offsetof(RenderTexture2D, texture) == 4 &&
              offsetof(RenderTexture2D, depth) == 24);

using DrawTextureRec_ptr = void (*)(Texture2D, Rectangle, Vector2, Color);
using DrawTexturePro_ptr = void (*)(Texture2D, Rectangle, Rectangle, Vector2, float, Color);
using BeginBlendMode_ptr = void (*)(int);
using EndBlendMode_ptr = void (*)();
using BeginTextureMode_ptr = void (*)(RenderTexture2D);
using EndTextureMode_ptr = void (*)();
using ClearBackground_ptr = void (*)(Color);
using BeginShaderMode_ptr = void (*)(Shader);
using EndShaderMode_ptr = void (*)();
using SetShaderValue_ptr = void (*)(Shader, int, const void *, int);
using GetShaderLocation_ptr = int (*)(Shader, const char *);
using BeginDrawing_ptr = void (*)();
using EndDrawing_ptr = void (*)();
using SetShaderValueV_ptr = void (*)(Shader, int, const void *, int, int);

// Fourteen plain words, null until init_raylib_pointers fills them; written
// only by init_raylib_pointers, read by every operation.
struct EntryTable {
    DrawTextureRec_ptr _c_DrawTextureRec;
    DrawTexturePro_ptr _c_DrawTexturePro;
    BeginBlendMode_ptr _c_BeginBlendMode;
    EndBlendMode_ptr _c_EndBlendMode;
    BeginTextureMode_ptr _c_BeginTextureMode;
    EndTextureMode_ptr _c_EndTextureMode;
    ClearBackground_ptr _c_ClearBackground;
    BeginShaderMode_ptr _c_BeginShaderMode;
    EndShaderMode_ptr _c_EndShaderMode;
    SetShaderValue_ptr _c_SetShaderValue;
    GetShaderLocation_ptr _c_GetShaderLocation;
    BeginDrawing_ptr _c_BeginDrawing;
    EndDrawing_ptr _c_EndDrawing;
    SetShaderValueV_ptr _c_SetShaderValueV;
};

// The keys of init_raylib_pointers, in row order (the order slots are filled).
inline constexpr const char *kEntryNames[14] = {
    "DrawTextureRec", "DrawTexturePro", "BeginBlendMode", "EndBlendMode", "BeginTextureMode",
    "EndTextureMode", "ClearBackground", "BeginShaderMode", "EndShaderMode", "SetShaderValue",
    "GetShaderLocation", "BeginDrawing", "EndDrawing", "SetShaderValueV",
};
static_assert(sizeof(EntryTable) == sizeof(kEntryNames));

}  // namespace quba_raylib
