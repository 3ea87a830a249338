// Reference instruments for the benchmarks: the cheapest Python-to-C call,
// hand-written "work floors" that do exactly the prescribed work of a drawing
// call and nothing else, no-op raylib and GL functions, direct C calls of a
// raylib function by address, and callgrind controls.
#include <Python.h>
#include <cstdint>
#include <cstring>
#include <utility>
#include "qb_cache.hpp"
#include "qb_render_texture.hpp"
#include "qb_siblings.hpp"
#include "qbrt/qbrt.hpp"
#include "records.hpp"
#if QB_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#endif

using namespace quba_raylib;

namespace {

// ---- no-op raylib functions (the targets of every measured call) -----------
#define NOOP [[gnu::noinline]]
// Gives Python a set of timed calls that end in empty C functions, so a measurement shows the cost
// of reading arguments and calling, not of drawing. The wf_ functions read fields mostly through
// Python attributes, the limit_ functions read cffi memory directly, and both call through the
// table T, whose addresses noop_addresses hands to Python. Module init interns the attribute names
// they share. set_limit_kinds must run before the limit_ calls that read cffi records, and
// bind_capi before loop_capi. The wf_ functions do not look at the argument count, so callers must
// pass exactly what each one indexes.
NOOP void n_DrawTextureRec(Texture2D, Rectangle, Vector2, Color) { asm volatile(""); }
// The empty asm statement counts as a side effect. Without it the compiler could drop calls to a
// function that does nothing, even one marked noinline.
NOOP void n_DrawTexturePro(Texture2D, Rectangle, Rectangle, Vector2, float, Color) { asm volatile(""); }
NOOP void n_BeginBlendMode(int) { asm volatile(""); }
NOOP void n_EndBlendMode() { asm volatile(""); }
NOOP void n_BeginTextureMode(RenderTexture2D) { asm volatile(""); }
NOOP void n_EndTextureMode() { asm volatile(""); }
NOOP void n_ClearBackground(Color) { asm volatile(""); }
NOOP void n_BeginShaderMode(Shader) { asm volatile(""); }
NOOP void n_EndShaderMode() { asm volatile(""); }
NOOP void n_SetShaderValue(Shader, int, const void *, int) { asm volatile(""); }
// Answers location 0 for any name, so a lookup looks successful; raylib reports a missing uniform
// as -1.
NOOP int n_GetShaderLocation(Shader, const char *) { return 0; }
NOOP void n_BeginDrawing() { asm volatile(""); }
NOOP void n_EndDrawing() { asm volatile(""); }
NOOP void n_SetShaderValueV(Shader, int, const void *, int, int) { asm volatile(""); }

// Real raylib's ClearBackground calls GL through these pointers of the
// binding's library; no-ops let it run without a window.
NOOP void n_glClearColor(float, float, float, float) { asm volatile(""); }
NOOP void n_glClear(unsigned) { asm volatile(""); }

// The work floors call through these, as the bridge calls through its table.
EntryTable T = {n_DrawTextureRec,  n_DrawTexturePro, n_BeginBlendMode,    n_EndBlendMode, n_BeginTextureMode,
                n_EndTextureMode,  n_ClearBackground, n_BeginShaderMode, n_EndShaderMode, n_SetShaderValue,
                n_GetShaderLocation, n_BeginDrawing,  n_EndDrawing,      n_SetShaderValueV};

// Returns a dict from entry name to address. It walks T as a plain array of pointers, so the order
// of the table, the order of kEntryNames and the count of 14 must stay in step.
PyObject *noop_addresses(PyObject *, PyObject *) {
    PyObject *d = PyDict_New();
    auto *slots = reinterpret_cast<void **>(&T);
    for (int i = 0; d && i < 14; ++i) {
        PyObject *v = PyLong_FromVoidPtr(slots[i]);
        if (!v || PyDict_SetItemString(d, kEntryNames[i], v) < 0) {
            // v may be null here, hence the X form. Clearing d makes the function return null with
            // the Python error still set.
            Py_XDECREF(v);
            Py_CLEAR(d);
            break;
        }
        // The dict took its own reference, so the one from PyLong_FromVoidPtr is given back.
        Py_DECREF(v);
    }
    return d;
}

PyObject *gl_noop_addresses(PyObject *, PyObject *) {
    return Py_BuildValue("{sNsN}", "glad_glClearColor", PyLong_FromVoidPtr(reinterpret_cast<void *>(n_glClearColor)),
                         "glad_glClear", PyLong_FromVoidPtr(reinterpret_cast<void *>(n_glClear)));
}

// ---- the call floor: a METH_FASTCALL function of four arguments --------------
PyObject *call_floor(PyObject *, PyObject *const *, Py_ssize_t nargs) {
    // The arguments are counted but not read, which leaves little more than the interpreter's own
    // call cost.
    if (nargs != 4) {
        PyErr_SetString(PyExc_TypeError, "call_floor takes 4 arguments");
        return nullptr;
    }
    Py_RETURN_NONE;
}

// ---- the package's function object with four parameters and no work ----------
PyObject *noop4(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    // Static, so the names interned by the first keyword call are kept for later ones. With count
    // and required both 4, four positional arguments take the first branch of parse_args and
    // keywords take the slow parser.
    static const qbrt::Params params{"noop4", {"a", "b", "c", "d"}, 4, 4};
    PyObject *a[4] = {};
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) return nullptr;
    Py_RETURN_NONE;
}

// ---- what the interpreter's call path costs -----------------------------------
// A package function object whose body takes nothing and does nothing: the
// cost of the call itself for the function objects the modules must have.
PyObject *noop_body(PyObject *, PyObject *const *, Py_ssize_t, PyObject *) { Py_RETURN_NONE; }

// A Cache read behind a method descriptor, the only method form of C code the
// interpreter specialises: `DescrCache(cache).get(k)` runs Cache's own c_get.
struct DescrCacheObject {
    // The object owns one reference to its cache, taken in descr_cache_new and dropped in
    // descr_cache_dealloc.
    PyObject_HEAD
    PyObject *cache;
};
// Filled by module init. DescrCache is added to the module only once this is set, so
// descr_cache_new can use it without a null check.
PyObject *cache_class;

// Forwards one key to the wrapped cache and passes the result of c_get straight back, so a null
// with an error set reaches Python as the exception.
PyObject *descr_cache_get(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (nargs != 1 || kwnames) {
        PyErr_SetString(PyExc_TypeError, "get() takes one positional argument");
        return nullptr;
    }
    // The cast needs no type test because descr_cache_new accepts only instances of cache_class.
    auto *c = reinterpret_cast<CacheObject *>(reinterpret_cast<DescrCacheObject *>(self)->cache);
    return c->vtab->c_get(c, args[0]);
}

PyObject *descr_cache_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    PyObject *cache;
    // Keyword arguments short-circuit the parse, so no error is set yet and the next line supplies
    // one. When the parse itself fails, its more exact message is kept.
    if (kwargs || !PyArg_ParseTuple(args, "O!", reinterpret_cast<PyTypeObject *>(cache_class), &cache)) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "DescrCache(cache)");
        return nullptr;
    }
    PyObject *o = type->tp_alloc(type, 0);
    // "O!" lends a reference that belongs to the argument tuple, so the object takes its own.
    if (o) reinterpret_cast<DescrCacheObject *>(o)->cache = Py_NewRef(cache);
    return o;
}

// Instances of a static type hold no counted reference to that type, so only the cache is released
// before the memory goes.
void descr_cache_dealloc(PyObject *o) {
    Py_XDECREF(reinterpret_cast<DescrCacheObject *>(o)->cache);
    Py_TYPE(o)->tp_free(o);
}

PyMethodDef descr_cache_methods[] = {
    {"get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(descr_cache_get)), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Setting the slots by name avoids a long positional initialiser. The type is usable only after
// PyType_Ready has run in module init.
PyTypeObject DescrCacheType = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "qbbench.DescrCache";
    t.tp_basicsize = sizeof(DescrCacheObject);
    t.tp_dealloc = descr_cache_dealloc;
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_methods = descr_cache_methods;
    t.tp_new = descr_cache_new;
    return t;
}();

// ---- cffi's object layout, and the binding's kinds (set_limit_kinds) ----------
struct CDataHead {
    // Laid over the start of a cffi object, so the field order must match cffi's own: the object
    // header, the C type, then the data pointer.
    PyObject_HEAD
    PyObject *c_type;
    // Points at the record both for a struct and for a pointer to one, which is why record_of can
    // treat the two alike.
    char *c_data;
};
PyTypeObject *k_own, *k_view;
PyObject *k_rt, *k_rt_ptr, *k_tex, *k_int_ptr;

// ---- work floors ---------------------------------------------------------------
PyObject *s_id, *s_width, *s_height, *s_mipmaps, *s_format, *s_texture, *s_depth, *s_x, *s_y, *s_locs;

// The references' own reading of an exact int of one digit or none, fixed
// as they were first measured (not the product's qbrt::quick_int, whose
// changes would move the references with the product).
[[gnu::always_inline]] inline bool compact(PyObject *x, Py_ssize_t &v) {
    if (!PyLong_CheckExact(x)) return false;
    auto *l = reinterpret_cast<PyLongObject *>(x);
    if (QB_LIKELY((l->long_value.lv_tag & ~uintptr_t{4}) == uintptr_t{8})) {
        v = static_cast<Py_ssize_t>(l->long_value.ob_digit[0]);
        return true;
    }
    if (PyUnstable_Long_IsCompact(l)) {
        v = PyUnstable_Long_CompactValue(l);
        return true;
    }
    return false;
}

inline long read_int(PyObject *v) {
    Py_ssize_t x;
    if (compact(v, x)) return static_cast<long>(x);
    return PyLong_AsLong(v);
}
inline float read_float(PyObject *v) {
    if (PyFloat_CheckExact(v)) return static_cast<float>(PyFloat_AS_DOUBLE(v));
    Py_ssize_t x;
    if (compact(v, x)) return static_cast<float>(x);
    return static_cast<float>(PyFloat_AsDouble(v));
}
inline long attr_int(PyObject *o, PyObject *name, bool &ok) {
    PyObject *v = PyObject_GetAttr(o, name);
    if (!v) {
        ok = false;
        return 0;
    }
    long r = read_int(v);
    Py_DECREF(v);
    return r;
}
inline bool texture_of(PyObject *o, Texture2D &t) {
    bool ok = true;
    t.id = static_cast<uint32_t>(attr_int(o, s_id, ok));
    t.width = static_cast<int32_t>(attr_int(o, s_width, ok));
    t.height = static_cast<int32_t>(attr_int(o, s_height, ok));
    t.mipmaps = static_cast<int32_t>(attr_int(o, s_mipmaps, ok));
    t.format = static_cast<int32_t>(attr_int(o, s_format, ok));
    return ok;
}
inline bool render_texture_of(PyObject *o, RenderTexture2D &rt) {
    bool ok = true;
    rt.id = static_cast<uint32_t>(attr_int(o, s_id, ok));
    PyObject *t = PyObject_GetAttr(o, s_texture);
    if (!t) return false;
    ok = texture_of(t, rt.texture) && ok;
    Py_DECREF(t);
    PyObject *d = PyObject_GetAttr(o, s_depth);
    if (!d) return false;
    ok = texture_of(d, rt.depth) && ok;
    Py_DECREF(d);
    return ok;
}
inline Rectangle rect_of(PyObject *t) {
    return {read_float(PyTuple_GET_ITEM(t, 0)), read_float(PyTuple_GET_ITEM(t, 1)),
            read_float(PyTuple_GET_ITEM(t, 2)), read_float(PyTuple_GET_ITEM(t, 3))};
}
inline Vector2 vec_of(PyObject *t) { return {read_float(PyTuple_GET_ITEM(t, 0)), read_float(PyTuple_GET_ITEM(t, 1))}; }
inline Color color_of(PyObject *t) {
    auto c = [&](int i) { return qbrt::colour_component(PyFloat_CheckExact(PyTuple_GET_ITEM(t, i))
                                                           ? PyFloat_AS_DOUBLE(PyTuple_GET_ITEM(t, i))
                                                           : static_cast<double>(read_int(PyTuple_GET_ITEM(t, i)))); };
    return {c(0), c(1), c(2), PyTuple_GET_SIZE(t) > 3 ? c(3) : static_cast<uint8_t>(255)};
}

PyObject *wf_draw_texture_rec(PyObject *, PyObject *const *a, Py_ssize_t) {
    Texture2D tex;
    // The texture is read before the call, so a missing attribute returns the Python error and
    // nothing is drawn.
    if (!texture_of(a[0], tex)) return nullptr;
    T._c_DrawTextureRec(tex, rect_of(a[1]), vec_of(a[2]), color_of(a[3]));
    Py_RETURN_NONE;
}

PyObject *wf_draw_texture_vec(PyObject *, PyObject *const *a, Py_ssize_t) {
    Texture2D tex;
    if (!texture_of(a[0], tex)) return nullptr;
    int flip = PyObject_IsTrue(a[3]);
    // The source covers the whole texture, and a negative height makes raylib draw it upside down.
    // A 64 by 32 texture with a true flag gives (0, 0, 64, -32).
    Rectangle src{0, 0, static_cast<float>(tex.width), static_cast<float>(flip ? -tex.height : tex.height)};
    T._c_DrawTextureRec(tex, src, vec_of(a[1]), color_of(a[2]));
    Py_RETURN_NONE;
}

PyObject *wf_draw_texture_qbvec(PyObject *, PyObject *const *a, Py_ssize_t) {
    Texture2D tex;
    if (!texture_of(a[0], tex)) return nullptr;
    // Here the tint is a QbRectObject whose x, y, w and h serve as red, green, blue and alpha. The
    // cast is unchecked, so the caller must pass that type.
    auto *r = reinterpret_cast<QbRectObject *>(a[2]);
    int flip = PyObject_IsTrue(a[3]);
    PyObject *x = PyObject_GetAttr(a[1], s_x), *y = PyObject_GetAttr(a[1], s_y);
    if (!x || !y) return nullptr;
    // PyFloat_AS_DOUBLE does not check its argument, so both attributes must be Python floats. The
    // 0.01 is added in double precision before narrowing, so 3.0 becomes about 3.01.
    Vector2 p{static_cast<float>(PyFloat_AS_DOUBLE(x) + 0.01), static_cast<float>(PyFloat_AS_DOUBLE(y) + 0.01)};
    Py_DECREF(x);
    Py_DECREF(y);
    Rectangle src{0, 0, static_cast<float>(tex.width), static_cast<float>(flip ? -tex.height : tex.height)};
    T._c_DrawTextureRec(tex, src, p,
                        {qbrt::colour_component(r->x), qbrt::colour_component(r->y), qbrt::colour_component(r->w),
                         qbrt::colour_component(r->h)});
    Py_RETURN_NONE;
}

PyObject *wf_draw_texture_pro(PyObject *, PyObject *const *a, Py_ssize_t) {
    Texture2D tex;
    if (!texture_of(a[0], tex)) return nullptr;
    // The arguments arrive in raylib's own order: texture, source, destination, origin, rotation,
    // tint.
    T._c_DrawTexturePro(tex, rect_of(a[1]), rect_of(a[2]), vec_of(a[3]), read_float(a[4]), color_of(a[5]));
    Py_RETURN_NONE;
}

PyObject *wf_clear_background(PyObject *, PyObject *const *a, Py_ssize_t) {
    T._c_ClearBackground(color_of(a[0]));
    Py_RETURN_NONE;
}

PyObject *wf_begin_blend_mode(PyObject *, PyObject *const *a, Py_ssize_t) {
    T._c_BeginBlendMode(static_cast<int>(read_int(a[0])));
    Py_RETURN_NONE;
}

PyObject *wf_begin_texture_mode(PyObject *, PyObject *const *a, Py_ssize_t) {
    // Both attachments are filled in, since the whole struct is passed by value.
    RenderTexture2D rt;
    if (!render_texture_of(a[0], rt)) return nullptr;
    T._c_BeginTextureMode(rt);
    Py_RETURN_NONE;
}

PyObject *wf_set_shader_value_float(PyObject *, PyObject *const *a, Py_ssize_t) {
    bool ok = true;
    Shader sh{static_cast<uint32_t>(attr_int(a[0], s_id, ok)), nullptr};
    PyObject *locs = PyObject_GetAttr(a[0], s_locs);
    if (!locs) return nullptr;
    // a binding Shader's locs is a cffi `int *`, whose bytes are the address
    auto *h = reinterpret_cast<const CDataHead *>(locs);
    if ((Py_TYPE(locs) == k_view || Py_TYPE(locs) == k_own) && h->c_type == k_int_ptr)
        sh.locs = reinterpret_cast<int32_t *>(h->c_data);
    else
        sh.locs = static_cast<int32_t *>(PyLong_AsVoidPtr(locs));
    Py_DECREF(locs);
    if (!ok || (!sh.locs && PyErr_Occurred())) return nullptr;
    int loc = static_cast<int>(read_int(a[1]));
    float v = read_float(a[2]);
    T._c_SetShaderValue(sh, loc, &v, 0);
    Py_RETURN_NONE;
}

PyObject *wf_set_qbshader_value_vec4_tuple(PyObject *, PyObject *const *a, Py_ssize_t) {
    // The id and locs come straight from the object's C fields, without the attribute lookups of
    // the float variant above.
    auto *s = reinterpret_cast<QbShaderObject *>(a[0]);
    Vector4 v{read_float(PyTuple_GET_ITEM(a[2], 0)), read_float(PyTuple_GET_ITEM(a[2], 1)),
              read_float(PyTuple_GET_ITEM(a[2], 2)), read_float(PyTuple_GET_ITEM(a[2], 3))};
    T._c_SetShaderValue({s->id, s->locs}, static_cast<int>(read_int(a[1])), &v, 3);
    Py_RETURN_NONE;
}

// blit(src, (x, y)) of one render texture into another, the prescribed work:
// loaded check, blend mode, target switch (13 attribute reads), the source's
// height property, its texture (5 reads), position and tint tuples, the draw,
// the two end calls.
PyObject *wf_blit(PyObject *, PyObject *const *a, Py_ssize_t) {
    // Both casts are unchecked: the caller must pass two QbRenderTextureObject instances, target
    // first.
    auto *self = reinterpret_cast<QbRenderTextureObject *>(a[0]);
    auto *src = reinterpret_cast<QbRenderTextureObject *>(a[1]);
    PyObject *dest = a[2], *color = a[3];
    if (!self->loaded) return PyErr_Format(PyExc_AssertionError, "Render texture not loaded");
    T._c_BeginBlendMode(0);
    RenderTexture2D rt;
    if (!render_texture_of(self->render_texture, rt)) return nullptr;
    T._c_BeginTextureMode(rt);
    PyObject *h = PyObject_GetAttr(a[1], s_height);
    if (!h) return nullptr;
    // The negated height is computed and thrown away because it is part of the work being priced.
    // The rectangle below takes its height from the texture instead.
    PyObject *nh = PyNumber_Negative(h);
    Py_DECREF(h);
    Py_XDECREF(nh);
    // Checked here because vec_of reads two items without looking at the length.
    if (PyTuple_GET_SIZE(dest) != 2) return PyErr_Format(PyExc_ValueError, "bad dest");
    PyObject *t = PyObject_GetAttr(src->render_texture, s_texture);
    if (!t) return nullptr;
    Texture2D tex;
    bool ok = texture_of(t, tex);
    Py_DECREF(t);
    if (!ok) return nullptr;
    Rectangle r{0, 0, static_cast<float>(tex.width), static_cast<float>(-tex.height)};
    T._c_DrawTextureRec(tex, r, vec_of(dest), color_of(color));
    // The modes are closed in the reverse order of opening, the texture target inside the blend
    // mode.
    T._c_EndTextureMode();
    T._c_EndBlendMode();
    Py_RETURN_NONE;
}

// ---- the limit of the blits: the same work, the records read from memory ----
// METH_FASTCALL builtins, so they also pay less for the call than a method.
// The layout check is the bridge's: exactly cffi's object types holding
// exactly the binding's RenderTexture (or a pointer to one); set_limit_kinds
// names them.
PyObject *set_limit_kinds(PyObject *, PyObject *const *a, Py_ssize_t n) {
    if (n != 6)
        return PyErr_Format(PyExc_TypeError,
                            "set_limit_kinds(own, view, RenderTexture, RenderTexture *, Texture, int *)");
    k_own = reinterpret_cast<PyTypeObject *>(Py_NewRef(a[0]));
    k_view = reinterpret_cast<PyTypeObject *>(Py_NewRef(a[1]));
    k_rt = Py_NewRef(a[2]);
    k_rt_ptr = Py_NewRef(a[3]);
    k_tex = Py_NewRef(a[4]);
    k_int_ptr = Py_NewRef(a[5]);
    Py_RETURN_NONE;
}

// draw_texture_rec(tex, (x, y, w, h), (x, y), (r, g, b, a)) with the binding's Texture read from memory.
PyObject *limit_draw_texture_rec(PyObject *, PyObject *const *a, Py_ssize_t) {
    PyTypeObject *t = Py_TYPE(a[0]);
    auto *h = reinterpret_cast<const CDataHead *>(a[0]);
    // The type test must come first: c_type exists only in cffi objects, and || stops before
    // reading it from anything else. The tuple sizes are tested here because rect_of and vec_of do
    // not check them.
    if ((t != k_own && t != k_view) || h->c_type != k_tex || !PyTuple_CheckExact(a[1]) || PyTuple_GET_SIZE(a[1]) != 4 ||
        !PyTuple_CheckExact(a[2]) || PyTuple_GET_SIZE(a[2]) != 2 || !PyTuple_CheckExact(a[3]))
        return PyErr_Format(PyExc_TypeError, "limit: a binding Texture and tuples only");
    Texture2D tex;
    // Copies the whole record at once, in place of the five attribute reads of the work floor.
    std::memcpy(&tex, h->c_data, sizeof tex);
    T._c_DrawTextureRec(tex, rect_of(a[1]), vec_of(a[2]), color_of(a[3]));
    Py_RETURN_NONE;
}

// Returns a pointer into memory managed by cffi, usable only while o and its data live. A null
// result sets no Python error, so each caller raises its own.
inline const RenderTexture2D *record_of(PyObject *o) {
    PyTypeObject *t = Py_TYPE(o);
    if (t != k_own && t != k_view) return nullptr;
    auto *h = reinterpret_cast<const CDataHead *>(o);
    return (h->c_type == k_rt || h->c_type == k_rt_ptr) ? reinterpret_cast<const RenderTexture2D *>(h->c_data) : nullptr;
}

// Shared by limit_fast_blit and limit_blit. It opens and closes no mode itself, and on false a
// Python error is set.
inline bool limit_draw(PyObject *source, PyObject *dest, PyObject *color) {
    const RenderTexture2D *src = record_of(reinterpret_cast<QbRenderTextureObject *>(source)->render_texture);
    if (!src || !PyTuple_CheckExact(dest) || PyTuple_GET_SIZE(dest) != 2 || !PyTuple_CheckExact(color)) {
        PyErr_SetString(PyExc_TypeError, "limit: binding records and tuples only");
        return false;
    }
    Texture2D tex = src->texture;
    // The negative height flips the picture vertically: a 320 by 200 source is read as (0, 0, 320,
    // -200).
    T._c_DrawTextureRec(tex, {0, 0, static_cast<float>(tex.width), static_cast<float>(-tex.height)}, vec_of(dest),
                        color_of(color));
    return true;
}

// fast_blit(src, (x, y)) inside the target's with block.
PyObject *limit_fast_blit(PyObject *, PyObject *const *a, Py_ssize_t) {
    // Success needs a new reference to None; null passes on the error set by limit_draw.
    return limit_draw(a[1], a[2], a[3]) ? Py_NewRef(Py_None) : nullptr;
}

// blit(src, (x, y)): loaded check, blend mode, target switch, the draw, the ends.
PyObject *limit_blit(PyObject *, PyObject *const *a, Py_ssize_t) {
    auto *self = reinterpret_cast<QbRenderTextureObject *>(a[0]);
    if (!self->loaded) return PyErr_Format(PyExc_AssertionError, "Render texture not loaded");
    // Resolved before the first Begin call, so a refused target leaves no mode open.
    const RenderTexture2D *target = record_of(self->render_texture);
    if (!target) return PyErr_Format(PyExc_TypeError, "limit: binding records only");
    T._c_BeginBlendMode(0);
    T._c_BeginTextureMode(*target);
    if (!limit_draw(a[1], a[2], a[3])) return nullptr;
    T._c_EndTextureMode();
    T._c_EndBlendMode();
    Py_RETURN_NONE;
}

// qbblit(src, QbVector2): the same with the position and tint read from the siblings' records.
PyObject *limit_qbblit(PyObject *, PyObject *const *a, Py_ssize_t) {
    auto *self = reinterpret_cast<QbRenderTextureObject *>(a[0]);
    if (!self->loaded) return PyErr_Format(PyExc_AssertionError, "Render texture not loaded");
    const RenderTexture2D *target = record_of(self->render_texture);
    const RenderTexture2D *src = record_of(reinterpret_cast<QbRenderTextureObject *>(a[1])->render_texture);
    // Both records are tested before any mode is opened, so a refusal makes no raylib call.
    if (!target || !src) return PyErr_Format(PyExc_TypeError, "limit: binding records only");
    auto *pos = reinterpret_cast<QbVector2Object *>(a[2]);
    auto *r = reinterpret_cast<QbRectObject *>(a[3]);
    T._c_BeginBlendMode(0);
    T._c_BeginTextureMode(*target);
    Texture2D tex = src->texture;
    // Gives the same flip and 0.01 offset as the wf_ version with a vector and a rect, but the
    // position comes from pos->data without attribute lookups.
    T._c_DrawTextureRec(tex, {0, 0, static_cast<float>(tex.width), static_cast<float>(-tex.height)},
                        {static_cast<float>(pos->data.x + 0.01), static_cast<float>(pos->data.y + 0.01)},
                        {qbrt::colour_component(r->x), qbrt::colour_component(r->y), qbrt::colour_component(r->w),
                         qbrt::colour_component(r->h)});
    T._c_EndTextureMode();
    T._c_EndBlendMode();
    Py_RETURN_NONE;
}

// ---- one direct C call of a raylib function at an address ---------------------
// Called once with real raylib's address and once with a no-op's, the same
// arguments converted the same way: the difference is raylib's own work.
inline void *address_of(PyObject *v) {
    void *p = PyLong_AsVoidPtr(v);
    if (!p && !PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "null function address");
    return p;
}

// c_draw_texture_rec(address, texture, (x, y, w, h), (x, y), (r, g, b, a))
PyObject *c_draw_texture_rec(PyObject *, PyObject *const *a, Py_ssize_t n) {
    if (n != 5) return PyErr_Format(PyExc_TypeError, "c_draw_texture_rec(address, texture, source, position, tint)");
    auto draw = reinterpret_cast<DrawTextureRec_ptr>(address_of(a[0]));
    Texture2D tex;
    if (!draw || !texture_of(a[1], tex)) return nullptr;
    draw(tex, rect_of(a[2]), vec_of(a[3]), color_of(a[4]));
    Py_RETURN_NONE;
}

// c_clear_background(address, (r, g, b, a))
PyObject *c_clear_background(PyObject *, PyObject *const *a, Py_ssize_t n) {
    if (n != 2) return PyErr_Format(PyExc_TypeError, "c_clear_background(address, colour)");
    auto clear = reinterpret_cast<ClearBackground_ptr>(address_of(a[0]));
    if (!clear) return nullptr;
    clear(color_of(a[1]));
    Py_RETURN_NONE;
}

// ---- a native table entry from a sibling versus a direct C call -------------
void (*capi_end_blend_mode)(int) = nullptr;

PyObject *bind_capi(PyObject *, PyObject *module) {
    // The signature text and the type of capi_end_blend_mode describe the same function, so they
    // must be changed together.
    if (qbrt::import_function(module, "end_blend_mode", capi_end_blend_mode, "void (int __pyx_skip_dispatch)") < 0)
        return nullptr;
    Py_RETURN_NONE;
}

PyObject *loop_capi(PyObject *, PyObject *n_obj) {
    // The pointer is null until bind_capi succeeds, and calling it then would crash.
    if (!capi_end_blend_mode) return PyErr_Format(PyExc_RuntimeError, "bind_capi() first");
    long n = PyLong_AsLong(n_obj);
    for (long i = 0; i < n; ++i) {
        capi_end_blend_mode(0);
        // The function returns void, so the interpreter's error state is the only sign of failure.
        if (PyErr_Occurred()) return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *loop_direct(PyObject *, PyObject *n_obj) {
    long n = PyLong_AsLong(n_obj);
    for (long i = 0; i < n; ++i) {
        n_EndBlendMode();
        // Repeats the check made in loop_capi, so the two loops differ only in how the function is
        // reached.
        if (PyErr_Occurred()) return nullptr;
    }
    Py_RETURN_NONE;
}

// ---- the frame benchmark's C loop: n DrawTextureRec calls in a grid ---------
// draw_grid(address, (id, width, height, mipmaps, format), n, columns, step):
// quad i at ((i % columns) * step, (i / columns) * step), source (0, 0, w, h),
// tint (255, 255, 255, 255), as the Python frames draw them.
PyObject *draw_grid(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    unsigned long long address;
    unsigned int id;
    int w, h, mip, fmt;
    long n, columns, step;
    if (nargs != 5 || !PyArg_ParseTuple(args[1], "Iiiii", &id, &w, &h, &mip, &fmt)) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "draw_grid(address, texture, n, columns, step)");
        return nullptr;
    }
    address = PyLong_AsUnsignedLongLong(args[0]);
    n = PyLong_AsLong(args[2]);
    columns = PyLong_AsLong(args[3]);
    step = PyLong_AsLong(args[4]);
    if (PyErr_Occurred()) return nullptr;
    auto draw = reinterpret_cast<DrawTextureRec_ptr>(static_cast<uintptr_t>(address));
    const Texture2D tex{id, w, h, mip, fmt};
    const Rectangle src{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
    for (long i = 0; i < n; ++i)
        draw(tex, src, Vector2{static_cast<float>((i % columns) * step), static_cast<float>((i / columns) * step)},
             Color{255, 255, 255, 255});
    Py_RETURN_NONE;
}

// ---- callgrind controls (no-ops when not running under callgrind) ----------
// Built without callgrind.h they would silently measure nothing: they raise.
#if !QB_HAVE_CALLGRIND
PyObject *no_callgrind() {
    return PyErr_Format(PyExc_RuntimeError,
                        "qbbench was built without valgrind/callgrind.h: install valgrind and rebuild");
}
#endif
PyObject *cg_start(PyObject *, PyObject *) {
#if QB_HAVE_CALLGRIND
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    Py_RETURN_NONE;
#else
    return no_callgrind();
#endif
}
PyObject *cg_stop(PyObject *, PyObject *label) {
#if QB_HAVE_CALLGRIND
    const char *s = PyUnicode_AsUTF8(label);
    if (!s) return nullptr;
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(s);
    Py_RETURN_NONE;
#else
    (void)label;
    return no_callgrind();
#endif
}

#define FAST(name) {#name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(name)), METH_FASTCALL, nullptr}
PyMethodDef methods[] = {
    {"noop_addresses", noop_addresses, METH_NOARGS, nullptr},
    {"gl_noop_addresses", gl_noop_addresses, METH_NOARGS, nullptr},
    FAST(call_floor),
    FAST(wf_draw_texture_rec),
    FAST(wf_draw_texture_vec),
    FAST(wf_draw_texture_qbvec),
    FAST(wf_draw_texture_pro),
    FAST(wf_clear_background),
    FAST(wf_begin_blend_mode),
    FAST(wf_begin_texture_mode),
    FAST(wf_set_shader_value_float),
    FAST(wf_set_qbshader_value_vec4_tuple),
    FAST(wf_blit),
    FAST(set_limit_kinds),
    FAST(limit_draw_texture_rec),
    FAST(limit_fast_blit),
    FAST(limit_blit),
    FAST(limit_qbblit),
    FAST(draw_grid),
    FAST(c_draw_texture_rec),
    FAST(c_clear_background),
    {"bind_capi", bind_capi, METH_O, nullptr},
    {"loop_capi", loop_capi, METH_O, nullptr},
    {"loop_direct", loop_direct, METH_O, nullptr},
    {"cg_start", cg_start, METH_NOARGS, nullptr},
    {"cg_stop", cg_stop, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The limits again, called through the package's function object instead of
// as builtins: what the same work costs on the call path every
// Python-visible function and method of the product pays.
template <PyObject *(*F)(PyObject *, PyObject *const *, Py_ssize_t)>
PyObject *through_package(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *) {
    return F(self, args, nargs);
}

// The size of -1 tells Python that the module keeps its state in globals and does not support
// sub-interpreters.
PyModuleDef def = {PyModuleDef_HEAD_INIT, "qbbench", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject *PyInit_qbbench() {
    for (auto [slot, s] : {std::pair{&s_id, "id"}, {&s_width, "width"}, {&s_height, "height"}, {&s_mipmaps, "mipmaps"},
                           {&s_format, "format"}, {&s_texture, "texture"}, {&s_depth, "depth"}, {&s_x, "x"},
                           {&s_y, "y"}, {&s_locs, "locs"}})
        if (!(*slot = PyUnicode_InternFromString(s))) return nullptr;
    if (qbrt::ready_function_type() < 0) return nullptr;
    PyObject *m = PyModule_Create(&def);
    if (!m) return nullptr;
#if QB_HAVE_CALLGRIND
    const int have_callgrind = 1;
#else
    const int have_callgrind = 0;
#endif
    if (PyModule_AddIntConstant(m, "HAVE_CALLGRIND", have_callgrind) < 0) {
        Py_DECREF(m);
        return nullptr;
    }
    qbrt::Ref name = qbrt::Ref::steal(PyUnicode_FromString("qbbench"));
    if (!name) {
        Py_DECREF(m);
        return nullptr;
    }
    for (auto [fname, impl] : {std::pair<const char *, qbrt::Impl>{"noop4", noop4},
                               {"noop_body", noop_body},
                               {"pkg_limit_draw_texture_rec", through_package<limit_draw_texture_rec>},
                               {"pkg_limit_fast_blit", through_package<limit_fast_blit>},
                               {"pkg_limit_blit", through_package<limit_blit>},
                               {"pkg_limit_qbblit", through_package<limit_qbblit>}}) {
        PyObject *f = qbrt::make_function({fname, impl, nullptr, qbrt::kModuleFunction}, "", name.get(), PyModule_GetDict(m), m,
                                          nullptr);
        if (!f || PyModule_AddObject(m, fname, f) < 0) {
            Py_XDECREF(f);
            Py_DECREF(m);
            return nullptr;
        }
    }
    // DescrCache needs the Cache class: a benchmark without it fails here, with the import's own error
    qbrt::Ref cache_mod = qbrt::Ref::steal(PyImport_ImportModule("quba_ui.fast.qubacache.qubacache"));
    if (!cache_mod || !(cache_class = PyObject_GetAttrString(cache_mod.get(), "Cache")) ||
        PyType_Ready(&DescrCacheType) < 0) {
        Py_DECREF(m);
        return nullptr;
    }
    if (PyModule_AddObject(m, "DescrCache", Py_NewRef(reinterpret_cast<PyObject *>(&DescrCacheType))) < 0) {
        Py_DECREF(&DescrCacheType);
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}
