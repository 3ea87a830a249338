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

// Beside the table, not in it: the bridge leaves this under kDirectKey
// (qbrt::publish_private) for a render texture's blits, which do the work of
// the entries named here themselves where what the bridge reads answers, and
// call the entry for anything else. An importer takes it only beside the very
// entries it bound from the table, and only whole (`size`).
inline constexpr const char kDirectKey[] = "quba_ui.fast.raylib.quba_raylib.Direct";
struct Direct {
    size_t size;  // sizeof(Direct) where the bridge was built
    // the table's entries whose work this stands for
    c_draw_texture_vec::type draw_entry;
    begin_texture_mode::type begin_entry;
    c_draw_qbtexture_qbvec::type qb_entry;
    begin_blend_mode::type blend_entry;
    end_texture_mode::type end_target_entry;
    end_blend_mode::type end_blend_entry;
    // What the entries read, read at each use: raylib's functions as
    // init_raylib_pointers leaves them (a null slot is the entry's to refuse);
    // the binding's record kinds the direct read takes; and QbVector2 when
    // its own getters give x and y (else null).
    const qb_raylib::EntryTable *rl;
    const qb_raylib::RecordKinds *records;
    PyTypeObject *const *plain_QbVector2;
    // c_draw_texture_vec(render_texture.texture, position, color, flip) for a
    // `render_texture` whose attribute `texture` is a member of the record:
    // the bridge's verified binding RenderTexture, or a pointer to one (the
    // first such object the process meets is verified here; the caller need
    // not hold `render_texture`: it is held across any code run here). 0
    // drawn (raylib may have left an exception pending: the caller asks); -1
    // with the error (the entry's own, with its traceback entry, or a null
    // pointer's RuntimeError); 1 for any other object: nothing done, nothing
    // raised, the attribute is the caller's to read.
    int (*draw_texture_vec)(PyObject *render_texture, PyObject *position, PyObject *color, int flip);
    // begin_texture_mode(render_texture) for the bridge's verified binding
    // RenderTexture (or a non-null pointer to one), its record read in place:
    // 0 begun (raylib may have left an exception pending: the caller asks),
    // -1 with the entry's error and traceback entry; 1 for anything
    // else: nothing done, nothing raised, the caller's to hand the entry.
    int (*begin_target)(PyObject *render_texture);
    // c_draw_qbtexture_qbvec(texture, position, color, flip) for a texture
    // whose c_get_texture is QbRenderTexture's own and whose render_texture
    // is the bridge's verified binding record (the parameters are what their
    // types say, as the entry's; a None texture is handed back, a None
    // position or colour fails as in the entry): 0 drawn (raylib may have left an exception pending: the
    // caller asks), -1 with the entry's error and traceback entries; 1 for
    // anything else: nothing done, nothing raised, the caller's to hand the entry.
    int (*draw_qbvec)(QbRenderTextureObject *texture, QbVector2Object *position, QbRectObject *color, int flip);
};

}  // namespace qb_capi
