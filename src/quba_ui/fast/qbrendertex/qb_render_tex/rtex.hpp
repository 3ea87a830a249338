// Internal header of the render texture module: module state, the class's
// declaration context (its parameter kinds and defaults) and the helpers the
// concern files share. Each .cpp of this folder holds one concern:
//   module.cpp     start sequence, the method table rows and PyInit
//   object.cpp     the class, its lifecycle, properties, with-block and kill
//   ownership.cpp  who owns a render target when several objects name it (ownership.hpp)
//   blit.cpp       blits, clears and fills (slots 0 to 7)
//   geometry.cpp   get_rect / get_height / get_width and copy
//   pickling.cpp   __reduce__, __setstate__, __pyx_unpickle_QbRenderTexture
// The methods themselves are declared, each once, in methods.hpp.
#pragma once
#include <Python.h>
#include <cstdint>
#include "ownership.hpp"
#include "qb_capi.hpp"
#include "qb_raylib.hpp"
#include "qb_render_texture.hpp"
#include "qb_siblings.hpp"
#include "qbrt/property.hpp"
#include "qbrt/qbrt.hpp"
#include "qbrt/state.hpp"

namespace qb_render_tex {

#define QB_MODULE "quba_ui.fast.qbrendertex.qb_render_tex"
inline constexpr const char *kModule = QB_MODULE;
inline constexpr const char *kFile = "quba_ui/fast/qbrendertex/qb_render_tex.cpp";

using Self = QbRenderTextureObject;
using qbrt::Held;

// Made once for the process (module.cpp).
struct Constants {
    Held<> str_x, str_y, str_width, str_height, str_texture, str_id, str_depth, str_rl, str_load_render_texture,
        str_unload_render_texture, str_is_window_ready, str_window, str_display, str_fast_blit_pro, str_BlendMode,
        str_BLEND_ALPHA, str_render_texture, str_fast_blit, str_enter, str_exit, str_White, str_empty;
    qbrt::GlobalName g_md, g_quba_state, g_Color, g_unpickle;
    Held<> int_0;
    Held<> clear_color;  // (0, 0, 0, 0): copy's clear to transparent black
    Held<> origin;       // (0, 0): copy's blit destination
    Held<> none3;        // (None, None, None): copy's final __exit__ arguments
};

// The nine native functions of the bridge, bound at start in this order.
struct Bridge {
    qb_capi::c_clear_background::type c_clear_background = nullptr;
    qb_capi::c_draw_texture_rec::type c_draw_texture_rec = nullptr;
    qb_capi::c_draw_texture_vec::type c_draw_texture_vec = nullptr;
    qb_capi::begin_texture_mode::type begin_texture_mode = nullptr;
    qb_capi::clear_background::type clear_background = nullptr;
    qb_capi::end_blend_mode::type end_blend_mode = nullptr;
    qb_capi::end_texture_mode::type end_texture_mode = nullptr;
    qb_capi::begin_blend_mode::type begin_blend_mode = nullptr;
    qb_capi::c_draw_qbtexture_qbvec::type c_draw_qbtexture_qbvec = nullptr;
};

// What the blits read when the bridge offers nothing to read in place: no
// raylib function, no record kind, no plain QbVector2 (every step then takes
// the bridge's entry).
inline constexpr qb_raylib::EntryTable kNoRaylib{};
inline constexpr qb_raylib::RecordKinds kNoRecords{};
inline PyTypeObject *const kNoType = nullptr;

// Made by each start (module.cpp); a failed start resets them.
struct Imports {
    Held<PyTypeObject> QbVector2, QbRect, QbShader;
    QbVector2VTable *QbVector2_vtab = nullptr;
    QbRectVTable *QbRect_vtab = nullptr;
    Bridge br;
    // What the bridge's entries read, when it offers it (qb_capi::Reads),
    // for the blits that do their work in place.
    const qb_raylib::EntryTable *rl = &kNoRaylib;
    const qb_raylib::RecordKinds *records = &kNoRecords;
    PyTypeObject *const *plain_QbVector2 = &kNoType;
    // QbVector2 when its `y` is a descriptor of the class itself (a C getter
    // or member on a class nothing can change: reading it runs no code of a
    // caller's and fails only with memory), else null. Borrowed from QbVector2.
    PyTypeObject *plain_y_QbVector2 = nullptr;
    Held<> base_color;  // qb_render_tex_base_color: QbRect (255, 255, 255, 0), qbblit's default tint
    // Color.White as read when each blit is made, one read per default
    Held<> blit_color, fast_blit_color, blit_texture_color, fast_blit_texture_color;
};

using State = qbrt::ModuleState<Constants, Imports>;
extern State S;
inline constexpr Constants &K = S.constants.value;
inline constexpr Imports &I = S.imports.value;

extern PyTypeObject RenderTextureType;
extern QbRenderTextureVTable vtable;
inline constexpr qbrt::Class<Self> kClass{&S.core, "QbRenderTexture", &RenderTextureType};

// ---- parameter kinds and defaults of the methods (methods.hpp) ----

inline PyTypeObject *rtex_type() { return &RenderTextureType; }
inline PyTypeObject *vec2_type() { return I.QbVector2; }
inline PyTypeObject *rect_type() { return I.QbRect; }
using qbrt::AnyObject, qbrt::TupleOrNone, qbrt::ExactTuple, qbrt::Truth, qbrt::Int32;
using RtexArg = qbrt::InstanceOf<Self, rtex_type>;        // None refused as of incorrect type
using RtexOrNone = qbrt::InstanceOrNone<Self, rtex_type>;
using Vec2Arg = qbrt::InstanceOf<QbVector2Object, vec2_type>;

// Colours headed for the bridge's colour conversion: refused before anything
// is begun when None or shorter than (r, g, b), so no missing item is read.
QB_COLD bool refuse_color(PyObject *color);
[[gnu::always_inline]] inline bool tuple_color_ok(PyObject *color) {
    if (QB_LIKELY(PyTuple_Check(color) && PyTuple_GET_SIZE(color) >= 3)) return true;
    return refuse_color(color);
}
struct ColorTuple : TupleOrNone {
    using QuickFor = ColorTuple;
    [[gnu::always_inline]] static bool check(PyObject *o, const char *name) {
        return TupleOrNone::check(o, name) && tuple_color_ok(o);
    }
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) {
        out = o;
        return qb_raylib::quick_tuple(o, 3);
    }
};
// qbblit's tint: a QbRect, None refused after the type test.
using RectOrNone = qbrt::InstanceOrNone<QbRectObject, rect_type>;
struct QbRectColor : RectOrNone {
    using QuickFor = QbRectColor;
    static bool check(PyObject *o, const char *name) {
        if (!RectOrNone::check(o, name)) return false;
        if (QB_LIKELY(o != Py_None)) return true;
        qbrt::raise_arg_none(name);
        return false;
    }
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) {
        out = qbrt::as<QbRectObject>(o);
        return Py_IS_TYPE(o, rect_type());
    }
};

// Color.White, read into a default when its blit is made: a tuple or None.
int read_white(Held<> &slot);
template <Held<> Imports::*Slot>
int read_white_into() {
    return read_white(I.*Slot);
}
inline constexpr qbrt::Default kZero = qbrt::number_default(K.int_0.slot(), 0);
inline constexpr qbrt::Default kBaseColor = qbrt::taken_as_is(I.base_color.slot());  // made by QbRect's own new
inline constexpr qbrt::Default kBlitWhite =
    qbrt::read_at_start(I.blit_color.slot(), read_white_into<&Imports::blit_color>);
inline constexpr qbrt::Default kFastBlitWhite =
    qbrt::read_at_start(I.fast_blit_color.slot(), read_white_into<&Imports::fast_blit_color>);
inline constexpr qbrt::Default kBlitTextureWhite =
    qbrt::read_at_start(I.blit_texture_color.slot(), read_white_into<&Imports::blit_texture_color>);
inline constexpr qbrt::Default kFastBlitTextureWhite =
    qbrt::read_at_start(I.fast_blit_texture_color.slot(), read_white_into<&Imports::fast_blit_texture_color>);
using qbrt::truth_default;

// ---- shared helpers ----

// New reference to `md.rl`, the package's raylib binding, looked up at each use.
PyObject *binding();
// The loaded check: true to go on, else false with AssertionError set.
bool loaded_check(Self *self);
// Ends the unload `u` took: md.rl.unload_render_texture(target), after
// md.rl.is_window_ready() when `ask_window` (not ready: nothing unloaded, 0);
// 0 or -1, the record settled either way.
int run_unload(owner::Unload &u, bool ask_window);
// The allocation step alone: an Empty object.
PyObject *alloc_object();
int ready_type();

inline bool failed() { return QB_UNLIKELY(PyErr_Occurred() != nullptr); }

// How deep this thread is in attr_of. A render texture, or a C proxy of one
// (weakref.proxy), leads back here with no Python frame between, whose calls
// the interpreter would guard. The first levels only count; deeper ones are
// bounded by the recursion limit (the interpreter's own C guard alone allows
// tens of thousands of levels where it measures the stack) and by that guard.
// Initial-exec: one register-relative access, not a call per read.
inline constinit thread_local int attr_depth __attribute__((tls_model("initial-exec"))) = 0;
inline constexpr int kUnguardedDepth = 8;

PyObject *attr_of_deep(PyObject *held, PyObject *name);

// An attribute of the object a field holds (a binding record: a null cffi
// pointer is refused, qb_raylib::record_attr). That object is held across
// the lookup, which may rebind the field.
inline PyObject *attr_of(PyObject *held, PyObject *name) {
    if (QB_UNLIKELY(attr_depth >= kUnguardedDepth)) return attr_of_deep(held, name);
    qbrt::Ref hold = qbrt::Ref::borrow(held);
    ++attr_depth;
    PyObject *v = qb_raylib::record_attr(held, name);
    --attr_depth;
    return v;
}

// ---- the bridge's work done here (qb_capi::Reads) ----
// Each does what the bridge's entry of its name does where what the entry
// reads answers (a filled raylib slot, the binding's own record), and hands
// the entry the call otherwise, so every failure is the entry's own. Like
// the entries, they leave what raylib left pending to the caller's look.

using qb_raylib::kRenderTextureRecord;

// The bytes of the binding's own RenderTexture (or a non-null pointer to
// one), else null.
[[gnu::always_inline]] inline const char *target_record(PyObject *render_texture) {
    return qb_raylib::direct_record(*I.records, render_texture, kRenderTextureRecord);
}

[[gnu::always_inline]] inline void begin_blend_mode(int mode, const qb_raylib::EntryTable *rl = I.rl) {
    if (const auto fn = rl->_c_BeginBlendMode)
        fn(mode);
    else
        I.br.begin_blend_mode(mode, 0);
}
[[gnu::always_inline]] inline void end_texture_mode(const qb_raylib::EntryTable *rl = I.rl) {
    if (const auto fn = rl->_c_EndTextureMode)
        fn();
    else
        I.br.end_texture_mode(0);
}
[[gnu::always_inline]] inline void end_blend_mode(const qb_raylib::EntryTable *rl = I.rl) {
    if (const auto fn = rl->_c_EndBlendMode)
        fn();
    else
        I.br.end_blend_mode(0);
}

// BeginTextureMode with this object's target. The bridge reads the binding
// object's attributes, which may run code that rewrites the field, so the
// call holds a reference of its own. False when it failed (`ts`: the
// calling thread's state, where the caller has it).
[[gnu::always_inline]] inline bool begin_target(Self *self, PyThreadState *ts = PyThreadState_GetUnchecked(),
                                                 const qb_raylib::EntryTable *rl = I.rl) {
    // the binding's own record: no code runs, so nothing can rebind the field
    const char *rec = target_record(self->render_texture);
    const auto fn = rl->_c_BeginTextureMode;
    if (QB_LIKELY(rec && fn)) {
        fn(*reinterpret_cast<const qb_raylib::RenderTexture2D *>(rec));
        return !qbrt::pending(ts);
    }
    qbrt::Ref target = qbrt::Ref::borrow(self->render_texture);
    I.br.begin_texture_mode(target.get(), 0);
    return !qbrt::pending(ts);
}

}  // namespace qb_render_tex
