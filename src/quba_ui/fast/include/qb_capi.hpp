// Binary interface of quba_raylib's native function table `__pyx_capi__`: the
// 28 entries in table order, each a name, a C++ function type and the
// signature string its capsule is named by. The bridge's generated entries are
// checked against these types where the table is made (capi.cpp), and
// importers bind through them, so both sides spell every signature the same
// way from the same declaration.
#pragma once
#include <Python.h>
#include <array>
#include <cstddef>
#include <string_view>
#include "qb_raylib.hpp"
#include "qb_render_texture.hpp"
#include "qb_siblings.hpp"
#include "qbrt/containers.hpp"

namespace qb_capi {

// raylib's Vector4, the element of the Vector4 uniform array.
using Vector4 = qb_raylib::Vector4;

// Parameter and result types as the signature strings spell them.
struct Void {
    using c = void;
    static constexpr std::string_view text = "void ";
};
struct Obj {
    using c = PyObject *;
    static constexpr std::string_view text = "PyObject *";
};
struct Int {
    using c = int;
    static constexpr std::string_view text = "int";
};
struct IntResult {
    using c = int;
    static constexpr std::string_view text = "int ";
};
struct Float {
    using c = float;
    static constexpr std::string_view text = "float";
};
// The trailing dispatch flag of an entry that also has a Python function.
struct Skip {
    using c = int;
    static constexpr std::string_view text = "int __pyx_skip_dispatch";
};
struct Vec2 {
    using c = QbVector2Object *;
    static constexpr std::string_view text = "struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *";
};
struct Rect {
    using c = QbRectObject *;
    static constexpr std::string_view text = "struct __pyx_obj_7quba_ui_4fast_6qbrect_6qbrect_QbRect *";
};
struct ShaderObj {
    using c = QbShaderObject *;
    static constexpr std::string_view text = "struct __pyx_obj_7quba_ui_4fast_8qbshader_8qbshader_QbShader *";
};
struct Rtex {
    using c = QbRenderTextureObject *;
    static constexpr std::string_view text =
        "struct __pyx_obj_7quba_ui_4fast_11qbrendertex_13qb_render_tex_QbRenderTexture *";
};
// A std::vector by value (see qbrt::StdVectorLayout): the blank before the
// comma belongs to the string.
struct FloatVector {
    using c = qbrt::StdVectorLayout<float>;
    static constexpr std::string_view text = "std::vector<float> ";
};
struct Vec4Vector {
    using c = qbrt::StdVectorLayout<Vector4>;
    static constexpr std::string_view text = "std::vector<__pyx_t_7quba_ui_4fast_6raylib_11quba_raylib_Vector4> ";
};

template <class R, class... P>
struct Signature {
    static constexpr size_t length() {
        size_t n = R::text.size() + 2;
        ((n += P::text.size()), ...);
        return n + (sizeof...(P) ? 2 * (sizeof...(P) - 1) : 0);
    }
    static constexpr std::array<char, length() + 1> text = [] {
        std::array<char, length() + 1> out{};
        size_t i = 0;
        auto put = [&](std::string_view s) {
            for (char ch : s) out[i++] = ch;
        };
        put(R::text);
        put("(");
        bool first = true;
        ((put(first ? "" : ", "), put(P::text), first = false), ...);
        put(")");
        return out;
    }();
};

// One entry: its name, its C++ function type and its signature string.
template <class R, class... P>
struct Entry {
    using type = typename R::c (*)(typename P::c...);
    static constexpr const char *signature = Signature<R, P...>::text.data();
};

#define QB_CAPI_ENTRY(entry, ...)                   \
    struct entry : Entry<__VA_ARGS__> {             \
        static constexpr const char *name = #entry; \
    }

// In table order.
QB_CAPI_ENTRY(begin_qbshader_mode, Obj, ShaderObj);
QB_CAPI_ENTRY(get_qbshader_location, IntResult, ShaderObj, Obj, Skip);
QB_CAPI_ENTRY(c_clear_background, Void, Obj);
QB_CAPI_ENTRY(c_draw_texture_rec, Void, Obj, Obj, Obj, Obj);
QB_CAPI_ENTRY(c_draw_texture_pro, Void, Obj, Obj, Obj, Obj, Float, Obj);
QB_CAPI_ENTRY(draw_texture_pro, Void, Obj, Obj, Obj, Obj, Float, Obj, Skip);
QB_CAPI_ENTRY(draw_texture_rec, Void, Obj, Obj, Obj, Obj, Skip);
QB_CAPI_ENTRY(c_draw_texture_vec, Void, Obj, Obj, Obj, Int);
QB_CAPI_ENTRY(draw_texture_vec, Void, Obj, Obj, Obj, Int, Skip);
QB_CAPI_ENTRY(begin_texture_mode, Void, Obj, Skip);
QB_CAPI_ENTRY(clear_background, Void, Obj, Skip);
QB_CAPI_ENTRY(init_raylib_pointers, Void, Obj, Skip);
QB_CAPI_ENTRY(c_draw_texture_qbvec, Void, Obj, Vec2, Rect, Int);
QB_CAPI_ENTRY(begin_drawing, Void, Skip);
QB_CAPI_ENTRY(end_blend_mode, Void, Skip);
QB_CAPI_ENTRY(end_drawing, Void, Skip);
QB_CAPI_ENTRY(end_shader_mode, Void, Skip);
QB_CAPI_ENTRY(end_texture_mode, Void, Skip);
QB_CAPI_ENTRY(begin_blend_mode, Void, Int, Skip);
QB_CAPI_ENTRY(c_draw_qbtexture_qbvec, Void, Rtex, Vec2, Rect, Int);
QB_CAPI_ENTRY(set_qbshader_value_vec2_tuple, Void, ShaderObj, Int, Obj, Skip);
QB_CAPI_ENTRY(set_qbshader_value_vec4_tuple, Void, ShaderObj, Int, Obj, Skip);
QB_CAPI_ENTRY(set_qbshader_value, Void, ShaderObj, Int, Obj, Int, Skip);
QB_CAPI_ENTRY(set_qbshader_value_float, Void, ShaderObj, Int, Float, Skip);
QB_CAPI_ENTRY(set_qbshader_value_int, Void, ShaderObj, Int, Int, Skip);
QB_CAPI_ENTRY(set_qbshader_value_vec4_v, Void, ShaderObj, Int, Vec4Vector, Skip);
QB_CAPI_ENTRY(set_qbshader_value_float_v, Void, ShaderObj, Int, FloatVector, Skip);
QB_CAPI_ENTRY(set_qbshader_value_vec2_qbvec, Void, ShaderObj, Int, Vec2, Skip);

#undef QB_CAPI_ENTRY

inline constexpr size_t kEntries = 28;

// Beside the table, not in it: what the bridge's entries read, left under
// kReadsKey (qbrt::publish_private) for a render texture's blits, which read
// the same in place where it answers (a filled raylib slot, the binding's own
// record) and call the table's entry for anything else. Data only: no second
// channel of functions. An importer takes it only beside the very entries it
// bound from the table, and only whole (`size`).
inline constexpr const char kReadsKey[] = "quba_ui.fast.raylib.quba_raylib.Reads";
struct Reads {
    size_t size;  // sizeof(Reads) where the bridge was built
    // the table's entries whose reads these are
    c_draw_texture_vec::type draw_entry;
    begin_texture_mode::type begin_entry;
    c_draw_qbtexture_qbvec::type qb_entry;
    begin_blend_mode::type blend_entry;
    end_texture_mode::type end_target_entry;
    end_blend_mode::type end_blend_entry;
    // Read at each use: raylib's functions as init_raylib_pointers leaves
    // them (a null slot is the entry's to refuse); the binding's record kinds
    // the bridge has verified (none until its first look); and QbVector2 when
    // its own getters give x and y (else null).
    const qb_raylib::EntryTable *rl;
    const qb_raylib::RecordKinds *records;
    PyTypeObject *const *plain_QbVector2;
};

}  // namespace qb_capi
