// raylib's value records and entry table as the bridge holds them, the
// binding's record kinds its direct read takes, and the common arguments read
// in place: shared by the bridge and the render texture module, whose blits
// do the bridge's work where the bridge publishes what it reads
// (qb_capi::Reads).
#pragma once
#include <Python.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif
#include "qb_cffi.hpp"
#include "qb_siblings.hpp"
#include "qbrt/attr.hpp"
#include "qbrt/convert.hpp"
#include "qbrt/errors.hpp"

namespace qb_raylib {

// ---- raylib's records and functions, byte for byte as raylib declares them ----

struct Vector2 { float x, y; };
struct Vector4 { float x, y, z, w; };  // the element of a uniform array (qb_capi: the native table's too)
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

// The raylib functions the bridge calls: one plain word each in the entry
// table, null until init_raylib_pointers fills it; written only by
// init_raylib_pointers, read by every operation.
inline constexpr size_t kRaylibFunctions = 14;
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
static_assert(sizeof(EntryTable) == kRaylibFunctions * sizeof(void *));

// ---- the raylib binding's own records (cffi data objects, qb_cffi.hpp) ----

// RuntimeError "cannot dereference null pointer from cdata '<C type>'", as
// cffi words it for p[0]; -1.
QB_COLD inline int raise_null_cdata(PyObject *obj) {
    PyObject *ctype = cdata_type(obj);
    PyObject *cname = ctype ? PyObject_GetAttrString(ctype, "cname") : nullptr;
    if (cname && PyUnicode_Check(cname))
        PyErr_Format(PyExc_RuntimeError, "cannot dereference null pointer from cdata '%U'", cname);
    else if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "cannot dereference null pointer");
    Py_XDECREF(cname);
    return -1;
}

// cffi reads a field of a null pointer through address 0, so every attribute
// read of what may be a binding record is refused for one first: -1 with the
// RuntimeError for a null cffi pointer, else 0. Runs no code.
inline bool is_null_cdata(PyObject *obj) {
    return QB_UNLIKELY(is_cdata(obj)) && !cdata_data(obj);
}
inline int refuse_null_cdata(PyObject *obj) { return is_null_cdata(obj) ? raise_null_cdata(obj) : 0; }

// `obj.name` of what may be a binding record (null pointers refused); a new
// reference, or null with the error set.
inline PyObject *record_attr(PyObject *obj, PyObject *name) {
    return refuse_null_cdata(obj) < 0 ? nullptr : qbrt::get_attr(obj, name);
}

enum RecordKind { kTextureRecord, kRenderTextureRecord, kShaderRecord };

// The binding's records as the bridge verified them once per process: the
// two exact object types and, per kind, the record's and the pointer's C
// type objects. Null until verified, and published whole.
struct RecordKinds {
    PyTypeObject *own = nullptr, *view = nullptr;
    PyObject *record[3] = {}, *pointer[3] = {};
};

// The bytes of `obj` when it is exactly a verified binding record of `kind`
// or a pointer to one (null for a null pointer); null for anything else.
[[gnu::always_inline]] inline const char *direct_record(const RecordKinds &k, PyObject *obj, RecordKind kind) {
    PyTypeObject *t = Py_TYPE(obj);
    if (t == k.own || t == k.view) {
        if (QB_LIKELY(cdata_type(obj) == k.record[kind])) return cdata_data(obj);
        if (cdata_type(obj) == k.pointer[kind]) return cdata_data(obj);
    }
    return nullptr;
}

// The colour texture of the RenderTexture whose bytes are `target`, where it
// sits: passed on by value, it is copied once, straight into the call's
// arguments. Held only while no code can run (code may free the record);
// copy it before any conversion.
inline const Texture2D &target_texture(const char *target) {
    return reinterpret_cast<const RenderTexture2D *>(target)->texture;
}

// The whole texture as the source, upside down when flipped. The height is
// negated as a 32-bit integer (wrapping at INT_MIN) before it becomes a float.
inline Rectangle whole_source(const Texture2D &tex, int flip) {
    int32_t h = flip ? static_cast<int32_t>(0u - static_cast<uint32_t>(tex.height)) : tex.height;
    return Rectangle{0.0f, 0.0f, static_cast<float>(tex.width), static_cast<float>(h)};
}

// ---- the common arguments read in place ----
// An exact tuple of enough items, each an exact float or a compact int (what
// the parser of a tuple parameter lets through, so one type test serves
// both); True or False; the records of exact sibling instances. Read whole
// or not at all: nothing runs and nothing fails, and false leaves the
// argument to its converter.

using qbrt::quick_component;
using qbrt::quick_float;
using qbrt::quick_truth;

[[gnu::always_inline]] inline bool quick_tuple(PyObject *t, Py_ssize_t need) {
    return QB_LIKELY(Py_IS_TYPE(t, &PyTuple_Type)) && QB_LIKELY(PyTuple_GET_SIZE(t) >= need);
}
[[gnu::always_inline]] inline bool quick_rect(PyObject *t, Rectangle &r) {
    float x, y, w, h;
    if (!quick_tuple(t, 4) || !quick_float(PyTuple_GET_ITEM(t, 0), x) || !quick_float(PyTuple_GET_ITEM(t, 1), y) ||
        !quick_float(PyTuple_GET_ITEM(t, 2), w) || !quick_float(PyTuple_GET_ITEM(t, 3), h))
        return false;
    r = Rectangle{x, y, w, h};
    return true;
}
[[gnu::always_inline]] inline bool quick_vector2(PyObject *t, Vector2 &v) {
    float x, y;
    if (!quick_tuple(t, 2) || !quick_float(PyTuple_GET_ITEM(t, 0), x) || !quick_float(PyTuple_GET_ITEM(t, 1), y))
        return false;
    v = Vector2{x, y};
    return true;
}
// (r, g, b) or (r, g, b, a), alpha 255 by default.
[[gnu::always_inline]] inline bool quick_color(PyObject *t, Color &c) {
    uint8_t r, g, b, a = 255;
    if (!quick_tuple(t, 3) || !quick_component(PyTuple_GET_ITEM(t, 0), r) ||
        !quick_component(PyTuple_GET_ITEM(t, 1), g) || !quick_component(PyTuple_GET_ITEM(t, 2), b) ||
        (PyTuple_GET_SIZE(t) != 3 && !quick_component(PyTuple_GET_ITEM(t, 3), a)))
        return false;
    c = Color{r, g, b, a};
    return true;
}
// A QbRect as a colour, its fields read from its record (any QbRect: a
// subclass's properties do not change them): each field by the colour rule
// (qbrt::colour_component), the four at once. The truncating conversion
// gives INT_MIN for NaN and out of range, whose low eight bits are 0; the
// packs keep the low eight bits of each, which the mask has left in range.
inline Color qbrect_color(const QbRectObject *r) {
    static_assert(offsetof(QbRectObject, y) == offsetof(QbRectObject, x) + 4 &&
                  offsetof(QbRectObject, w) == offsetof(QbRectObject, x) + 8 &&
                  offsetof(QbRectObject, h) == offsetof(QbRectObject, x) + 12);
#ifdef __SSE2__
    const __m128i t = _mm_cvttps_epi32(_mm_loadu_ps(&r->x));
    const __m128i low = _mm_and_si128(t, _mm_set1_epi32(0xFF));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(low, low), _mm_setzero_si128());
    const uint32_t rgba = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    Color c;
    std::memcpy(&c, &rgba, sizeof c);
    return c;
#elif defined(__ARM_NEON)
    // NEON's conversion saturates instead: a lane outside |v| < 2^31 (NaN
    // included) is zeroed, the low eight bits of INT_MIN; -2^31 itself
    // truncates to INT_MIN, so zeroing it too changes nothing.
    const float32x4_t v = vld1q_f32(&r->x);
    const uint32x4_t in_range = vcaltq_f32(v, vdupq_n_f32(2147483648.0f));
    const uint32x4_t t = vandq_u32(vreinterpretq_u32_s32(vcvtq_s32_f32(v)), in_range);
    const uint16x4_t halves = vmovn_u32(t);
    const uint8x8_t bytes = vmovn_u16(vcombine_u16(halves, halves));
    const uint32_t rgba = vget_lane_u32(vreinterpret_u32_u8(bytes), 0);
    Color c;
    std::memcpy(&c, &rgba, sizeof c);
    return c;
#else
    return Color{qbrt::colour_component(r->x), qbrt::colour_component(r->y), qbrt::colour_component(r->w),
                 qbrt::colour_component(r->h)};
#endif
}
// `pos.x + 0.01` and `pos.y + 0.01`, narrowed, of a QbVector2 whose own getters give data.x and data.y.
inline Vector2 qbvector2_position(const QbVector2Object *p) {
    return Vector2{static_cast<float>(p->data.x + 0.01), static_cast<float>(p->data.y + 0.01)};
}

}  // namespace qb_raylib
