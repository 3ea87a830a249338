// Internal header of the render texture module: module state, the bridge's
// bound functions, the class and the pieces each .cpp of this folder holds.
//   module.cpp     start sequence and PyInit
//   object.cpp     the class, its lifecycle, properties, with-block and kill
//   ownership.cpp  who owns a render target when several objects name it (ownership.hpp)
//   blit.cpp       blits, clears and fills (slots 0 to 7)
//   geometry.cpp   get_rect / get_height / get_width and copy
//   pickling.cpp   __reduce__, __setstate__, __pyx_unpickle_QbRenderTexture
#pragma once
#include <Python.h>
#include "qb_render_texture.hpp"
#include "qb_siblings.hpp"
#include <cstdint>
#include "ownership.hpp"
#include "qbrt/qbrt.hpp"

namespace qb_render_tex {

#define QB_MODULE "quba_ui.fast.qbrendertex.qb_render_tex"
inline constexpr const char *kModule = QB_MODULE;
inline constexpr const char *kFile = "quba_ui/fast/qbrendertex/qb_render_tex.cpp";


using Self = QbRenderTextureObject;

// The nine native functions of the bridge, bound at start in this order.
struct Bridge {
    void (*c_clear_background)(PyObject *color) = nullptr;
    void (*c_draw_texture_rec)(PyObject *texture, PyObject *source, PyObject *position, PyObject *color) = nullptr;
    void (*c_draw_texture_vec)(PyObject *texture, PyObject *position, PyObject *color, int flip) = nullptr;
    void (*begin_texture_mode)(PyObject *target, int skip_dispatch) = nullptr;
    void (*clear_background)(PyObject *color, int skip_dispatch) = nullptr;
    void (*end_blend_mode)(int skip_dispatch) = nullptr;
    void (*end_texture_mode)(int skip_dispatch) = nullptr;
    void (*begin_blend_mode)(int mode, int skip_dispatch) = nullptr;
    void (*c_draw_qbtexture_qbvec)(QbRenderTextureObject *texture, QbVector2Object *position, QbRectObject *color,
                                   int flip) = nullptr;
};

// Module-level state, built by the start sequence and owned by the module.
struct State {
    qbrt::ModuleCore core{"qb_render_tex", kModule, kFile};
    Bridge br;
    // interned names (module.cpp's table)
    PyObject *str_x = nullptr, *str_y = nullptr, *str_width = nullptr, *str_height = nullptr, *str_texture = nullptr,
             *str_id = nullptr, *str_depth = nullptr, *str_rl = nullptr, *str_load_render_texture = nullptr,
             *str_unload_render_texture = nullptr, *str_is_window_ready = nullptr, *str_window = nullptr,
             *str_display = nullptr, *str_fast_blit_pro = nullptr, *str_BlendMode = nullptr, *str_BLEND_ALPHA = nullptr,
             *str_render_texture = nullptr, *str_fast_blit = nullptr, *str_enter = nullptr, *str_exit = nullptr,
             *str_White = nullptr, *str_empty = nullptr;
    // method names the override check looks up
    PyObject *str_clear = nullptr, *str_fast_clear = nullptr, *str_fill = nullptr, *str_kill = nullptr,
             *str_get_rect = nullptr, *str_get_height = nullptr, *str_get_width = nullptr;
    PyTypeObject *QbVector2 = nullptr;
    PyTypeObject *QbRect = nullptr;
    PyTypeObject *QbShader = nullptr;
    QbVector2VTable *QbVector2_vtab = nullptr;
    QbRectVTable *QbRect_vtab = nullptr;
    PyObject *base_color = nullptr;  // qb_render_tex_base_color: QbRect (255, 255, 255, 0)
    // Color.White as read at start, one read per default
    PyObject *blit_color = nullptr, *fast_blit_color = nullptr, *blit_texture_color = nullptr,
             *fast_blit_texture_color = nullptr;
    PyObject *int_0 = nullptr;
    PyObject *empty_tuple = nullptr;
    PyObject *clear_color = nullptr;  // (0, 0, 0, 0): copy's clear to transparent black
    PyObject *origin = nullptr;       // (0, 0): copy's blit destination
    PyObject *none3 = nullptr;        // (None, None, None): copy's final __exit__ arguments
    PyObject *copy_defaults = nullptr;  // (True,)
    qbrt::GlobalName g_md, g_quba_state, g_Color;
};
extern State S;

extern PyTypeObject RenderTextureType;
extern QbRenderTextureVTable vtable;

// ---- object.cpp ----
int ready_type();
PyObject *alloc_object();  // the allocation step alone: Empty object
// The loaded check: true to go on, else false with AssertionError set.
bool loaded_check(Self *self);
// New reference to `md.rl`, the package's raylib binding, looked up at each use.
PyObject *binding();
// Ends the unload `u` took: md.rl.unload_render_texture(target), after
// md.rl.is_window_ready() when `ask_window` (not ready: nothing unloaded, 0);
// 0 or -1, the record settled either way.
int run_unload(owner::Unload &u, bool ask_window);
// The override check of slots 5 to 11 (dispatch flag 0). 0: not overridden,
// run the native body; 1: the override ran, its result is in *result; -1: error.
int dispatch(Self *self, PyObject *name, qbrt::Impl impl, PyObject *arg, PyObject **result);

// ---- slots (the native method table) ----
void c_fast_blit(Self *self, Self *qb_texture, PyObject *dest, int flip, PyObject *color);
void c_fast_blit_texture(Self *self, PyObject *texture, PyObject *dest, int flip, PyObject *color);
void c_fast_qbblit(Self *self, Self *qb_texture, QbVector2Object *dest, int blend_mode, int flip,
                   QbRectObject *color);
void c_fast_clear(Self *self, PyObject *color);
void c_clear(Self *self, PyObject *color);
void clear(Self *self, PyObject *color, int skip_dispatch);
void fast_clear(Self *self, PyObject *color, int skip_dispatch);
void fill(Self *self, PyObject *color, int skip_dispatch);
void kill(Self *self, int skip_dispatch);
PyObject *get_rect(Self *self, int skip_dispatch);
double get_height(Self *self, int skip_dispatch);
double get_width(Self *self, int skip_dispatch);
PyObject *c_get_texture(Self *self);
Self *new_(QbVector2Object *size);

// ---- parameters of the Python-visible functions: their parsers and the
// method table (module.cpp) read the same rows ----
namespace sig {
inline const qbrt::Params blit{"blit", {"qb_texture", "dest", "blend_mode", "flip", "color"}, 5, 2};
inline const qbrt::Params qbblit{"qbblit", {"qb_texture", "dest", "blend_mode", "flip", "color"}, 5, 2};
inline const qbrt::Params fast_blit{"fast_blit", {"qb_texture", "dest", "flip", "color"}, 4, 2};
inline const qbrt::Params blit_texture{"blit_texture", {"texture", "dest", "blend_mode", "flip", "color"}, 5, 2};
inline const qbrt::Params fast_blit_texture{"fast_blit_texture", {"texture", "dest", "flip", "color"}, 4, 2};
inline const qbrt::Params clear{"clear", {"color"}, 1, 1};
inline const qbrt::Params fast_clear{"fast_clear", {"color"}, 1, 1};
inline const qbrt::Params fill{"fill", {"color"}, 1, 1};
inline const qbrt::Params copy{"copy", {"flip"}, 1, 0};
inline const qbrt::Params init{"__init__", {"size"}, 1, 1};
inline const qbrt::Params from_rl_render_texture{"from_rl_render_texture", {"rl_render_texture"}, 1, 1};
inline const qbrt::Params exit{"__exit__", {"exc_type", "exc_val", "exc_tb"}, 3, 3};
inline const qbrt::Params setstate{"__setstate__", {"__pyx_state"}, 1, 1};
inline const qbrt::Params unpickle{
    "__pyx_unpickle_QbRenderTexture", {"__pyx_type", "__pyx_checksum", "__pyx_state"}, 3, 3};
}  // namespace sig

// ---- bodies of the Python-visible functions (qbrt::Impl) ----
#define RT_PYFUNC(name) PyObject *py_##name(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
RT_PYFUNC(from_rl_render_texture);
RT_PYFUNC(blit);
RT_PYFUNC(qbblit);
RT_PYFUNC(fast_blit);
RT_PYFUNC(blit_texture);
RT_PYFUNC(fast_blit_texture);
RT_PYFUNC(clear);
RT_PYFUNC(fast_clear);
RT_PYFUNC(fill);
RT_PYFUNC(kill);
RT_PYFUNC(get_rect);
RT_PYFUNC(get_height);
RT_PYFUNC(get_width);
RT_PYFUNC(copy);
RT_PYFUNC(enter);
RT_PYFUNC(exit);
RT_PYFUNC(reduce);
RT_PYFUNC(setstate);
RT_PYFUNC(unpickle);

// ---- pickling.cpp ----
extern qbrt::PickleLayout pickle_layout;

// An attribute of the object a field holds. That object is held across the
// lookup, which may rebind the field. Only a render texture leads back here
// without a Python frame (whose calls the interpreter guards), so only that
// lookup is guarded against recursion (one that holds itself).
inline PyObject *attr_of(PyObject *held, PyObject *name) {
    qbrt::Ref hold = qbrt::Ref::borrow(held);
    if (QB_LIKELY(!PyObject_TypeCheck(held, &RenderTextureType))) return qbrt::get_attr(held, name);
    if (Py_EnterRecursiveCall(" while reading a render texture's attribute")) return nullptr;
    PyObject *v = qbrt::get_attr(held, name);
    Py_LeaveRecursiveCall();
    return v;
}

// BeginTextureMode with this object's target. The bridge reads the binding
// object's attributes, which may run code that rewrites the field, so the
// call holds a reference of its own.
inline void begin_target(Self *self) {
    PyObject *target = Py_NewRef(self->render_texture);
    S.br.begin_texture_mode(target, 0);
    Py_DECREF(target);
}

// Colours headed for the bridge's colour conversion: refused before anything
// is begun when None or shorter than (r, g, b), so no missing item is read.
inline bool tuple_color_ok(PyObject *color) {
    if (QB_LIKELY(PyTuple_Check(color) && PyTuple_GET_SIZE(color) >= 3)) return true;
    if (color == Py_None)
        qbrt::raise_arg_none("color");
    else if (!PyTuple_Check(color))
        qbrt::raise_expected("tuple", color);
    else
        qbrt::raise_short_tuple(3, PyTuple_GET_SIZE(color));
    return false;
}

}  // namespace qb_render_tex
