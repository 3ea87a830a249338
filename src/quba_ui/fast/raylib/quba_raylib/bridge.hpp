// Internal header of the raylib call bridge: module state, converters, native
// entries and the bodies of the Python-visible functions. Each .cpp of this
// folder holds one concern; module.cpp starts the module and binds them all.
#pragma once
#include <Python.h>
#include <cstring>
#include <vector>
#include "qb_render_texture.hpp"
#include "qb_siblings.hpp"
#include "qbrt/qbrt.hpp"
#include "records.hpp"

namespace quba_raylib {

#define QB_MODULE "quba_ui.fast.raylib.quba_raylib"
inline constexpr const char *kModule = QB_MODULE;
inline constexpr const char *kFile = "quba_ui/fast/raylib/quba_raylib.cpp";

// "quba_ui.fast.raylib.quba_raylib.<name>"; `name` is a literal.
#define QB_DOTTED(name) QB_MODULE "." name

// The prefix every cffi data object shares: its C type object and the
// address of its record (for a pointer object, the address it holds).
struct CDataHead {
    PyObject_HEAD
    PyObject *c_type;
    char *c_data;
};

enum RecordKind { kTextureRecord, kRenderTextureRecord, kShaderRecord };

// The binding's records as verified once per process (cffi_records.cpp):
// the two exact object types and, per kind, the record's and the pointer's C
// type objects. Null until verified.
struct BindingRecords {
    enum Status { unverified, verifying, verified, refused };
    int status = unverified;
    PyTypeObject *own = nullptr, *view = nullptr;
    PyObject *record[3] = {}, *pointer[3] = {};
    // Until verified: the last type seen that is no cffi type (compared only),
    // and a weak reference to the md.rl found without an ffi (asked again once
    // md.rl changes).
    PyTypeObject *plain = nullptr;
    PyObject *rl_without_ffi = nullptr;
};

// Module-level state, built by the start sequence and owned by the module.
struct State {
    qbrt::ModuleCore core{"quba_raylib", kModule, kFile};
    EntryTable rl{};
    PyTypeObject *QbVector2 = nullptr;
    PyTypeObject *QbShader = nullptr;
    PyTypeObject *QbRect = nullptr;
    PyTypeObject *QbRenderTexture = nullptr;
    PyTypeObject *type = nullptr;
    QbRectVTable *QbRect_vtab = nullptr;
    PyObject *white = nullptr;      // (255, 255, 255, 255)
    PyObject *offset_001 = nullptr; // the float 0.01 added to QbVector2 positions
    PyObject *int_255 = nullptr;
    // interned attribute names
    PyObject *str_id = nullptr, *str_width = nullptr, *str_height = nullptr, *str_mipmaps = nullptr,
             *str_format = nullptr, *str_texture = nullptr, *str_depth = nullptr, *str_x = nullptr,
             *str_y = nullptr, *str_locs = nullptr, *str_modules_name = nullptr;
    BindingRecords cffi;  // constants for the process, kept across module starts
    qbrt::GlobalName base_color_qbvec_ez;
};
extern State S;

// RuntimeError naming the raylib function whose slot is still null.
QB_COLD void raise_missing_slot(const char *raylib_name);
// QB_NEED(DrawTextureRec): true when the slot is filled, else false with the error set.
#define QB_NEED(slot) \
    (QB_LIKELY(::quba_raylib::S.rl._c_##slot != nullptr) ? true : (::quba_raylib::raise_missing_slot(#slot), false))

// ---- the binding's records read from memory (cffi_records.cpp) ----
inline char kNullRecord;  // answer for a null pointer to a binding record
QB_COLD const char *binding_record_first_look(PyObject *obj, RecordKind kind);
QB_COLD void raise_null_record(PyObject *obj);
// The bytes of `obj` when it is exactly a verified binding record of `kind`
// or a pointer to one (&kNullRecord for a null pointer); null for anything
// else, which takes the attribute path.
inline const char *binding_record(PyObject *obj, RecordKind kind) {
    PyTypeObject *t = Py_TYPE(obj);
    if (t == S.cffi.own || t == S.cffi.view) {
        auto *h = reinterpret_cast<const CDataHead *>(obj);
        if (h->c_type == S.cffi.record[kind]) return h->c_data;
        if (h->c_type == S.cffi.pointer[kind]) return QB_LIKELY(h->c_data != nullptr) ? h->c_data : &kNullRecord;
        return nullptr;
    }
    if (QB_UNLIKELY(S.cffi.status == BindingRecords::unverified) && t != S.cffi.plain)
        return binding_record_first_look(obj, kind);
    return nullptr;
}

// ---- converters (convert.cpp). Each leaves an exception set on failure. ----
Texture2D _get_c_texture(PyObject *py_tex);               // zeros + exception on failure
RenderTexture2D _get_c_render_texture(PyObject *py_rt);   // zeros + exception on failure
void set_rectangle_1tuple(Rectangle *rect, PyObject *rect_value);
void set_rectangle_4vals(Rectangle *rect, float x, float y, int width, int height);
void set_vector2_tuple(Vector2 *vec, PyObject *pos);
void set_vector2_qbvector2(Vector2 *vec, QbVector2Object *pos);
void set_color(Color *col, PyObject *color);
void set_color_qbrect(Color *col, QbRectObject *rect);
// The same, returning 0, or -1 with the exception set (hot paths test the
// result instead of asking for a pending exception). A tuple parameter that
// is None, not a tuple or too short fails before any item is read; a None
// QbRect colour fails with "'NoneType' object is not subscriptable".
int get_c_texture_impl(Texture2D *out, PyObject *py_tex);
[[gnu::noinline]] int get_c_texture_other(Texture2D *out, PyObject *py_tex, const char *rec);
// The binding's own records are copied from their memory (the same values
// their attribute reads give); the drawing entries inline this test.
inline int get_c_texture_fast(Texture2D *out, PyObject *py_tex) {
    const char *rec = binding_record(py_tex, kTextureRecord);
    if (QB_LIKELY(rec != nullptr && rec != &kNullRecord)) {
        std::memcpy(out, rec, sizeof *out);
        return 0;
    }
    return get_c_texture_other(out, py_tex, rec);
}
int get_c_render_texture_impl(RenderTexture2D *out, PyObject *py_rt);
int set_rectangle_1tuple_impl(Rectangle *rect, PyObject *rect_value);
int set_vector2_tuple_impl(Vector2 *vec, PyObject *pos);
int set_vector2_qbvector2_impl(Vector2 *vec, QbVector2Object *pos);
int set_color_impl(Color *col, PyObject *color);
int set_color_qbrect_impl(Color *col, QbRectObject *rect);

// ---- native entries (the native function table, capi.cpp) ----
// frames.cpp
void init_raylib_pointers(PyObject *pointers, int skip_dispatch);
void begin_drawing(int skip_dispatch);
void end_drawing(int skip_dispatch);
// modes.cpp
void begin_blend_mode(int mode, int skip_dispatch);
void end_blend_mode(int skip_dispatch);
void begin_texture_mode(PyObject *target, int skip_dispatch);
void end_texture_mode(int skip_dispatch);
void clear_background(PyObject *color, int skip_dispatch);
void c_clear_background(PyObject *color);
// drawing.cpp
void c_draw_texture_rec(PyObject *texture, PyObject *source_rec, PyObject *position, PyObject *color);
void draw_texture_rec(PyObject *texture, PyObject *source_rec, PyObject *position, PyObject *color,
                      int skip_dispatch);
void c_draw_texture_vec(PyObject *texture, PyObject *position, PyObject *color, int flip);
void draw_texture_vec(PyObject *texture, PyObject *position, PyObject *color, int flip, int skip_dispatch);
void c_draw_texture_qbvec(PyObject *texture, QbVector2Object *position, QbRectObject *color, int flip);
void c_draw_texture_pro(PyObject *texture, PyObject *source_rec, PyObject *dest_rec, PyObject *origin,
                        float rotation, PyObject *color);
void draw_texture_pro(PyObject *texture, PyObject *source_rec, PyObject *dest_rec, PyObject *origin,
                      float rotation, PyObject *color, int skip_dispatch);
// qbtexture.cpp
void c_draw_qbtexture_qbvec(QbRenderTextureObject *texture, QbVector2Object *position, QbRectObject *color,
                            int flip);
// int-returning forms of the entries above (0, or -1 with the exception set
// and every traceback entry the void entry would add); the void entries and
// the Python-visible functions call these.
int begin_blend_mode_impl(int mode);
int end_blend_mode_impl();
int begin_texture_mode_impl(PyObject *target);
int end_texture_mode_impl();
int clear_background_impl(PyObject *color);
int c_clear_background_impl(PyObject *color);
int c_draw_texture_rec_impl(PyObject *texture, PyObject *source_rec, PyObject *position, PyObject *color);
int draw_texture_rec_impl(PyObject *texture, PyObject *source_rec, PyObject *position, PyObject *color);
int c_draw_texture_vec_impl(PyObject *texture, PyObject *position, PyObject *color, int flip);
int draw_texture_vec_impl(PyObject *texture, PyObject *position, PyObject *color, int flip);
int c_draw_texture_qbvec_impl(PyObject *texture, QbVector2Object *position, QbRectObject *color, int flip);
int c_draw_texture_pro_impl(PyObject *texture, PyObject *source_rec, PyObject *dest_rec, PyObject *origin,
                            float rotation, PyObject *color);
int draw_texture_pro_impl(PyObject *texture, PyObject *source_rec, PyObject *dest_rec, PyObject *origin,
                          float rotation, PyObject *color);
int c_draw_qbtexture_qbvec_impl(QbRenderTextureObject *texture, QbVector2Object *position, QbRectObject *color,
                                int flip);
// shaders.cpp (end_shader_mode) and qbshaders.cpp (the QbShader family)
void end_shader_mode(int skip_dispatch);
PyObject *begin_qbshader_mode(QbShaderObject *shader);
int get_qbshader_location(QbShaderObject *shader, PyObject *name, int skip_dispatch);
void set_qbshader_value(QbShaderObject *shader, int loc_index, PyObject *value, int uniform_type,
                        int skip_dispatch);
void set_qbshader_value_vec2_qbvec(QbShaderObject *shader, int loc_index, QbVector2Object *value,
                                   int skip_dispatch);
void set_qbshader_value_vec2_tuple(QbShaderObject *shader, int loc_index, PyObject *value, int skip_dispatch);
void set_qbshader_value_vec4_tuple(QbShaderObject *shader, int loc_index, PyObject *value, int skip_dispatch);
// The two array entries take a libstdc++ std::vector by value: three pointers
// (begin, end, end of storage) over contiguous 16-byte Vector4 records (x, y,
// z, w float32, no gaps) or 4-byte floats; the element count is (end - begin)
// / element size. Under the Itanium C++ ABI the caller builds that object,
// passes its address in the argument's integer register, and destroys it after
// the call returns; the entry only reads it and never frees or keeps it.
void set_qbshader_value_vec4_v(QbShaderObject *shader, int loc_index, std::vector<Vector4> values,
                               int skip_dispatch);
void set_qbshader_value_float_v(QbShaderObject *shader, int loc_index, std::vector<float> values,
                                int skip_dispatch);
void set_qbshader_value_float(QbShaderObject *shader, int loc_index, float value, int skip_dispatch);
void set_qbshader_value_int(QbShaderObject *shader, int loc_index, int value, int skip_dispatch);
// Uniform senders shared by both shader families (shaders.cpp): the caller
// makes the record; each checks its raylib slot, builds the value on the stack
// and makes the raylib call. 0, or -1 with the error set (no traceback entry).
int send_shader_value(Shader shader, int loc_index, PyObject *value, int uniform_type);
int send_shader_vec2_tuple(Shader shader, int loc_index, PyObject *value);
int send_shader_vec4_tuple(Shader shader, int loc_index, PyObject *value);
int send_shader_vec2_attrs(Shader shader, int loc_index, PyObject *value);
int send_shader_scalar(Shader shader, int loc_index, const void *value, int uniform_type);
int query_shader_location(Shader shader, PyObject *name, int *location);

// ---- parameters of the Python-visible functions: their parsers and the
// function table (module.cpp) read the same rows ----
namespace sig {
inline const qbrt::Params begin_shader_mode{"begin_shader_mode", {"shader"}, 1, 1};
inline const qbrt::Params get_shader_location{"get_shader_location", {"shader", "name"}, 2, 2};
inline const qbrt::Params set_shader_value{"set_shader_value", {"shader", "loc_index", "value", "uniform_type"}, 4, 4};
inline const qbrt::Params set_shader_value_vec2_qbvec{"set_shader_value_vec2_qbvec", {"shader", "loc_index", "value"}, 3, 3};
inline const qbrt::Params set_shader_value_vec2_tuple{"set_shader_value_vec2_tuple", {"shader", "loc_index", "value"}, 3, 3};
inline const qbrt::Params set_shader_value_vec4_tuple{"set_shader_value_vec4_tuple", {"shader", "loc_index", "value"}, 3, 3};
inline const qbrt::Params set_shader_value_float{"set_shader_value_float", {"shader", "loc_index", "value"}, 3, 3};
inline const qbrt::Params init_raylib_pointers{"init_raylib_pointers", {"pointers"}, 1, 1};
inline const qbrt::Params get_qbshader_location{"get_qbshader_location", {"shader", "name"}, 2, 2};
inline const qbrt::Params set_qbshader_value{"set_qbshader_value", {"shader", "loc_index", "value", "uniform_type"}, 4, 4};
inline const qbrt::Params set_qbshader_value_vec2_qbvec{"set_qbshader_value_vec2_qbvec", {"shader", "loc_index", "value"}, 3, 3};
inline const qbrt::Params set_qbshader_value_vec2_tuple{"set_qbshader_value_vec2_tuple", {"shader", "loc_index", "value"}, 3, 3};
inline const qbrt::Params set_qbshader_value_vec4_tuple{"set_qbshader_value_vec4_tuple", {"shader", "loc_index", "value"}, 3, 3};
inline const qbrt::Params set_qbshader_value_vec4_v{"set_qbshader_value_vec4_v", {"shader", "loc_index", "values"}, 3, 3};
inline const qbrt::Params set_qbshader_value_float_v{"set_qbshader_value_float_v", {"shader", "loc_index", "values"}, 3, 3};
inline const qbrt::Params set_qbshader_value_float{"set_qbshader_value_float", {"shader", "loc_index", "value"}, 3, 3};
inline const qbrt::Params set_qbshader_value_int{"set_qbshader_value_int", {"shader", "loc_index", "value"}, 3, 3};
inline const qbrt::Params draw_texture_rec{"draw_texture_rec", {"texture", "source_rec", "position", "color"}, 4, 4};
inline const qbrt::Params draw_texture_rec_ez{"draw_texture_rec_ez", {"texture", "source_rec", "position"}, 3, 3};
inline const qbrt::Params draw_texture_vec{"draw_texture_vec", {"texture", "position", "color", "flip"}, 4, 4};
inline const qbrt::Params draw_texture_vec_ez{"draw_texture_vec_ez", {"texture", "position", "flip"}, 3, 3};
inline const qbrt::Params draw_texture_qbvec{"draw_texture_qbvec", {"texture", "position", "color", "flip"}, 4, 4};
inline const qbrt::Params draw_texture_qbvec_ez{"draw_texture_qbvec_ez", {"texture", "position", "flip"}, 3, 3};
inline const qbrt::Params draw_texture_pro{"draw_texture_pro", {"texture", "source_rec", "dest_rec", "origin", "rotation", "color"}, 6, 6};
inline const qbrt::Params begin_blend_mode{"begin_blend_mode", {"mode"}, 1, 1};
inline const qbrt::Params begin_texture_mode{"begin_texture_mode", {"target"}, 1, 1};
inline const qbrt::Params clear_background{"clear_background", {"color"}, 1, 1};
}  // namespace sig

// ---- bodies of the Python-visible functions (qbrt::Impl) ----
#define QB_PYFUNC(name) PyObject *py_##name(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
QB_PYFUNC(init_raylib_pointers);
QB_PYFUNC(draw_texture_rec);
QB_PYFUNC(draw_texture_rec_ez);
QB_PYFUNC(draw_texture_vec);
QB_PYFUNC(draw_texture_vec_ez);
QB_PYFUNC(draw_texture_qbvec);
QB_PYFUNC(draw_texture_qbvec_ez);
QB_PYFUNC(draw_texture_pro);
QB_PYFUNC(begin_blend_mode);
QB_PYFUNC(end_blend_mode);
QB_PYFUNC(begin_texture_mode);
QB_PYFUNC(end_texture_mode);
QB_PYFUNC(clear_background);
QB_PYFUNC(begin_shader_mode);
QB_PYFUNC(end_shader_mode);
QB_PYFUNC(set_shader_value);
QB_PYFUNC(set_qbshader_value);
QB_PYFUNC(get_shader_location);
QB_PYFUNC(get_qbshader_location);
QB_PYFUNC(set_shader_value_vec2_qbvec);
QB_PYFUNC(set_shader_value_vec2_tuple);
QB_PYFUNC(set_qbshader_value_vec2_qbvec);
QB_PYFUNC(set_qbshader_value_vec2_tuple);
QB_PYFUNC(set_shader_value_vec4_tuple);
QB_PYFUNC(set_qbshader_value_vec4_tuple);
QB_PYFUNC(set_qbshader_value_vec4_v);
QB_PYFUNC(set_qbshader_value_float_v);
QB_PYFUNC(set_shader_value_float);
QB_PYFUNC(set_qbshader_value_float);
QB_PYFUNC(set_qbshader_value_int);
QB_PYFUNC(begin_drawing);
QB_PYFUNC(end_drawing);

// Exported table (capi.cpp) and module start pieces.
int export_capi(PyObject *module);

}  // namespace quba_raylib
