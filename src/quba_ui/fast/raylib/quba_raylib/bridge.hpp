// Internal header of the raylib call bridge: module state, the binding's
// records, the converters and the parameter kinds of the operations. The
// operations themselves are declared, each once, in drawing.hpp, modes.hpp,
// frames.hpp, shaders.hpp and qbshaders.hpp; module.cpp and capi.cpp list them
// in the two tables.
#pragma once
#include <Python.h>
#include <cstring>
#include "qb_render_texture.hpp"
#include "qb_siblings.hpp"
#include "qbrt/python_function.hpp"
#include "qbrt/qbrt.hpp"
#include "qbrt/state.hpp"
#include "records.hpp"

namespace quba_raylib {

#define QB_MODULE "quba_ui.fast.raylib.quba_raylib"
inline constexpr const char *kModule = QB_MODULE;
inline constexpr const char *kFile = "quba_ui/fast/raylib/quba_raylib.cpp";

using qb_raylib::cdata_data;
using qb_raylib::cdata_type;
using qb_raylib::kRenderTextureRecord;
using qb_raylib::kShaderRecord;
using qb_raylib::kTextureRecord;
using qb_raylib::RecordKind;

// The binding's records as verified once per process (cffi_records.cpp):
// the record kinds (qb_raylib::RecordKinds, null until verified, published
// whole) and how far the verification got.
struct BindingRecords : qb_raylib::RecordKinds {
    // unverified: asked at the next cffi object; verifying: a look is under way
    // (meanwhile every call takes the attribute path); verified: the direct
    // read is on; refused: the binding's layout is not what the read assumes.
    enum Status { unverified, verifying, verified, refused };
    int status = unverified;
    // The last type seen that is no cffi type (compared only).
    PyTypeObject *plain = nullptr;
    // The first look that gave &kNullRecord failed with the exception pending.
    bool look_failed = false;
};

using qbrt::Held;

// Made once for the process (module.cpp): interned names, numbers, tuples.
struct Constants {
    Held<> str_id, str_width, str_height, str_mipmaps, str_format, str_texture, str_depth, str_x, str_y, str_z,
        str_w, str_locs, str_rl, str_ffi;
    Held<> str_modules_name;                   // "quba_ui.core.modules"
    Held<> str_entry[kRaylibFunctions];        // kEntryNames, the keys of init_raylib_pointers
    qbrt::GlobalName g_base_color_qbvec_ez;
    Held<> white;       // (255, 255, 255, 255): the opaque white of the _ez forms
    Held<> offset_001;  // the float 0.01 added to QbVector2 positions
    Held<> int_255;
};

// Made by each start (module.cpp); a failed start resets them.
struct Imports {
    Held<PyTypeObject> QbVector2, QbShader, QbRect, QbRenderTexture, type;
    // QbVector2 when its x and y are its own C getters or members
    // (qbrt::plain_attribute), else null: an exact instance's position is
    // read from its record. Borrowed from QbVector2.
    PyTypeObject *plain_QbVector2 = nullptr;
    QbRectVTable *QbRect_vtab = nullptr;
    // Slot 12 of QbRenderTexture's own method table (c_draw_qbtexture_qbvec).
    PyObject *(*own_get_texture)(QbRenderTextureObject *) = nullptr;
};

// The module's state: its core, constants and imports (qbrt/state.hpp), and
// what lives for the process whatever the starts do: raylib's entry table
// (written by init_raylib_pointers only) and the binding's record kinds.
struct State : qbrt::ModuleState<Constants, Imports> {
    EntryTable rl{};
    BindingRecords cffi;
};
extern State S;
inline constexpr Constants &K = S.constants.value;
inline constexpr Imports &I = S.imports.value;

// RuntimeError naming the raylib function of the entry table's slot at `slot`.
QB_COLD int raise_missing_slot(const void *slot);

// The one way to reach raylib: raylib_call<&EntryTable::slot>(args...) calls
// the function in the slot, refused with RuntimeError naming it while the
// slot is empty. An operation whose record kinds read its arguments asks
// raylib_ready<&EntryTable::slot>() before they do (`reads_after`), so an
// empty slot is the first error; its raylib_call still finds the slot empty
// if code a read ran emptied it (init_raylib_pointers with an address of 0).
template <auto Slot>
[[gnu::always_inline]] inline bool raylib_ready() {
    if (QB_LIKELY(S.rl.*Slot != nullptr)) return true;
    raise_missing_slot(&(S.rl.*Slot));
    return false;
}

template <auto Slot, class... A>
[[gnu::always_inline]] inline int raylib_call(const A &...args) {
    auto fn = S.rl.*Slot;
    if (QB_UNLIKELY(fn == nullptr)) return raise_missing_slot(&(S.rl.*Slot));
    fn(args...);
    return 0;
}

// raylib_call for a function with a result (GetShaderLocation), in *out.
template <auto Slot, class R, class... A>
[[gnu::always_inline]] inline int raylib_call_for(R *out, const A &...args) {
    auto fn = S.rl.*Slot;
    if (QB_UNLIKELY(fn == nullptr)) return raise_missing_slot(&(S.rl.*Slot));
    *out = fn(args...);
    return 0;
}

// The body of an operation that is one raylib call, its arguments as the
// parameter kinds give them.
template <auto Slot, class... A>
inline int raylib_body(A... args) {
    return raylib_call<Slot>(args...);
}


// ---- the binding's records read from memory (cffi_records.cpp) ----
// Answer for a null pointer to a binding record (nothing raised yet), and for
// a first look that failed (its exception set, `look_failed` true).
inline char kNullRecord;
QB_COLD const char *binding_record_first_look(PyObject *obj, RecordKind kind);

// A `locs` value as an address: a cffi pointer through uintptr_t, anything
// else by the integer rules; the sentinel -1 with the error set.
QB_COLD uint64_t locs_address_slow(PyObject *value);
inline uint64_t locs_address(PyObject *value) {
    return QB_LIKELY(PyLong_CheckExact(value)) ? qbrt::as_size_t(value) : locs_address_slow(value);
}
// The bytes of `obj` when it is exactly a verified binding record of `kind`
// or a pointer to one (null for a null pointer, as for anything else, which
// binding_record then sorts out). The converters inline this test.
[[gnu::always_inline]] inline const char *direct_record(PyObject *obj, RecordKind kind) {
    return qb_raylib::direct_record(S.cffi, obj, kind);
}

// What direct_record did not answer: &kNullRecord for a null pointer to a
// verified record or a first look that failed, the bytes of a record the
// first look has just verified, and null for anything else, which takes the
// attribute path.
inline const char *binding_record(PyObject *obj, RecordKind kind) {
    PyTypeObject *t = Py_TYPE(obj);
    if (t == S.cffi.own || t == S.cffi.view) {
        if (cdata_type(obj) == S.cffi.record[kind]) return cdata_data(obj);
        if (cdata_type(obj) == S.cffi.pointer[kind])
            return QB_LIKELY(cdata_data(obj) != nullptr) ? cdata_data(obj) : &kNullRecord;
        return nullptr;
    }
    if (QB_UNLIKELY(S.cffi.status == BindingRecords::unverified) && t != S.cffi.plain)
        return binding_record_first_look(obj, kind);
    return nullptr;
}

// True when binding_record gave bytes to copy.
inline bool readable(const char *rec) { return rec != nullptr && rec != &kNullRecord; }

// For an object direct_record did not take: 1 with the `size` bytes of a
// record the first look has just verified copied to `out`, 0 for the
// attribute path, -1 with the error (a null pointer to a record, a failed
// first look, a null cffi pointer of any other kind, whose field reads cffi
// would make through address 0). Every cffi type's name starts
// "_cffi_backend.": other objects are answered 0 by their type's first
// character.
QB_COLD int cffi_other_slow(PyObject *obj, RecordKind kind, void *out, size_t size);
inline int cffi_other(PyObject *obj, RecordKind kind, void *out, size_t size) {
    return QB_LIKELY(Py_TYPE(obj)->tp_name[0] != '_') ? 0 : cffi_other_slow(obj, kind, out, size);
}

// ---- converters (convert.cpp) ----
// Each writes its record into the caller's storage and returns 0, or -1 with
// the exception set (and its own traceback entry where it carries one). A
// tuple parameter that is None, not a tuple or too short fails before any item
// is read; a None QbRect colour fails with "'NoneType' object is not
// subscriptable".
[[gnu::noinline]] int get_c_texture_other(Texture2D *out, PyObject *py_tex);
// The binding's own records are copied from their memory (the same values
// their attribute reads give); the drawing operations inline this test.
inline int get_c_texture(Texture2D *out, PyObject *py_tex) {
    if (const char *rec = direct_record(py_tex, kTextureRecord)) {
        std::memcpy(out, rec, sizeof *out);
        return 0;
    }
    return get_c_texture_other(out, py_tex);
}
int get_c_render_texture(RenderTexture2D *out, PyObject *py_rt);
int set_rectangle_1tuple_any(Rectangle *rect, PyObject *rect_value);
int set_vector2_tuple_any(Vector2 *vec, PyObject *pos);
int set_vector2_qbvector2_attrs(Vector2 *vec, QbVector2Object *pos);
// `pos.x + 0.01` and `pos.y + 0.01`, narrowed: an exact QbVector2 whose
// getters are its own gives data.x and data.y, so they are read in place.
inline int set_vector2_qbvector2(Vector2 *vec, QbVector2Object *pos) {
    if (QB_LIKELY(Py_IS_TYPE(reinterpret_cast<PyObject *>(pos), I.plain_QbVector2))) {
        *vec = qb_raylib::qbvector2_position(pos);
        return 0;
    }
    return set_vector2_qbvector2_attrs(vec, pos);
}
int set_color_any(Color *col, PyObject *color);
int set_color_qbrect(Color *col, QbRectObject *rect);

// True when `t` is a tuple of at least `need` items; else refuse_tuple raises
// what reading it would (None keeps the interpreter's subscript message).
[[gnu::always_inline]] inline bool tuple_ok(PyObject *t, Py_ssize_t need) {
    return QB_LIKELY(PyTuple_Check(t)) && QB_LIKELY(PyTuple_GET_SIZE(t) >= need);
}
QB_COLD int refuse_tuple(PyObject *t, Py_ssize_t need);

// The common arguments read in place (qb_raylib's quick forms: exact tuples
// of exact numbers); anything else goes to the out-of-line converter, which
// reads it from its first item.
using qb_raylib::quick_color;
using qb_raylib::quick_rect;
using qb_raylib::quick_vector2;

inline int set_rectangle_1tuple(Rectangle *rect, PyObject *rect_value) {
    return QB_LIKELY(quick_rect(rect_value, *rect)) ? 0 : set_rectangle_1tuple_any(rect, rect_value);
}
inline int set_vector2_tuple(Vector2 *vec, PyObject *pos) {
    return QB_LIKELY(quick_vector2(pos, *vec)) ? 0 : set_vector2_tuple_any(vec, pos);
}
inline int set_color(Color *col, PyObject *color) {
    return QB_LIKELY(quick_color(color, *col)) ? 0 : set_color_any(col, color);
}

// The binding's own records and the siblings' records of exact instances as
// the bridge knows them, read in place.
template <RecordKind Kind, class Record>
[[gnu::always_inline]] inline bool quick_binding_record(PyObject *o, Record &out) {
    const char *rec = direct_record(o, Kind);
    if (!rec) return false;
    std::memcpy(&out, rec, sizeof out);
    return true;
}
[[gnu::always_inline]] inline bool quick_color_qbrect(PyObject *o, Color &c) {
    if (!Py_IS_TYPE(o, I.QbRect)) return false;
    c = qb_raylib::qbrect_color(reinterpret_cast<const QbRectObject *>(o));
    return true;
}
[[gnu::always_inline]] inline bool quick_vector2_qbvector2(PyObject *o, Vector2 &v) {
    if (!Py_IS_TYPE(o, I.plain_QbVector2)) return false;
    v = qb_raylib::qbvector2_position(reinterpret_cast<const QbVector2Object *>(o));
    return true;
}

// ---- shaders (shaders.cpp) ----
// Uniform senders shared by both shader families: the caller makes the record;
// each checks its raylib slot, builds the value on the stack and makes the
// raylib call. 0, or -1 with the error set.
int send_shader_value(Shader shader, int loc_index, PyObject *value, int uniform_type);
int send_shader_vec2_tuple(Shader shader, int loc_index, PyObject *value);
int send_shader_vec4_tuple(Shader shader, int loc_index, PyObject *value);
int send_shader_vec2_attrs(Shader shader, int loc_index, PyObject *value);
inline int send_shader_scalar(Shader shader, int loc_index, const void *value, int uniform_type) {
    return raylib_call<&EntryTable::_c_SetShaderValue>(shader, loc_index, value, uniform_type);
}
int query_shader_location(Shader shader, PyObject *name, int *location);
// True when _get_c_shader failed: it answers {0, null} then, and only then is
// the thread state asked.
inline bool shader_failed(const Shader &s) {
    return QB_UNLIKELY(s.id == 0 && s.locs == nullptr) && PyErr_Occurred();
}

// ---- operations ----

inline constexpr const qbrt::ModuleCore &kOps = S.core;  // the module the operations belong to
using qbrt::OpKind;
using qbrt::param;
inline constexpr OpKind native = OpKind::native, cpdef = OpKind::cpdef, def = OpKind::def;

// Parameter kinds of the sibling classes (the native table spells them as the
// classes' C structs: qb_capi.hpp).
inline PyTypeObject *vec2_type() { return I.QbVector2; }
inline PyTypeObject *rect_type() { return I.QbRect; }
inline PyTypeObject *shader_type() { return I.QbShader; }
inline PyTypeObject *rtex_type() { return I.QbRenderTexture; }
using Vec2OrNone = qbrt::InstanceOrNone<QbVector2Object, vec2_type>;
using RectOrNone = qbrt::InstanceOrNone<QbRectObject, rect_type>;
using RtexOrNone = qbrt::InstanceOrNone<QbRenderTextureObject, rtex_type>;
using QbShaderArg = qbrt::InstanceNotNone<QbShaderObject, shader_type>;
using qbrt::AnyObject, qbrt::TupleOrNone, qbrt::DictOrNone, qbrt::StrOrNone, qbrt::Truth, qbrt::Int32, qbrt::Float32;

// raylib's records as the bodies take them (qbrt::Record), from what the
// Python side passes: the binding's Texture and RenderTexture (or any object
// with their fields), rectangle, position and colour tuples, a QbVector2 as a
// position and a QbRect as a colour. Each is one in-place reader and one
// converter; the operations that read them ask raylib_ready first.
using TextureArg = qbrt::Record<AnyObject, Texture2D, get_c_texture, quick_binding_record<kTextureRecord>>;
using RenderTextureArg =
    qbrt::Record<AnyObject, RenderTexture2D, get_c_render_texture, quick_binding_record<kRenderTextureRecord>>;
using RectTuple = qbrt::Record<TupleOrNone, Rectangle, set_rectangle_1tuple, quick_rect>;
using Vector2Tuple = qbrt::Record<TupleOrNone, Vector2, set_vector2_tuple, quick_vector2>;
using ColorTuple = qbrt::Record<TupleOrNone, Color, set_color, quick_color>;
using QbVector2Position = qbrt::Record<Vec2OrNone, Vector2, set_vector2_qbvector2, quick_vector2_qbvector2>;
using QbRectColor = qbrt::Record<RectOrNone, Color, set_color_qbrect, quick_color_qbrect>;

// Exported table (capi.cpp).
int export_capi(PyObject *module);

}  // namespace quba_raylib
