// Start of the raylib call bridge: constants, the native function table
// (published before any sibling import, so that qb_render_tex can bind it while
// this start is still under way), the sibling classes, the entry table and the
// Python-visible functions in their binding order.
#include <array>
#include <string_view>
#include <utility>
#include "drawing.hpp"
#include "frames.hpp"
#include "modes.hpp"
#include "qbshaders.hpp"
#include "shaders.hpp"

namespace quba_raylib {

State S{{{"quba_raylib", kModule, kFile}}};

QB_COLD int raise_missing_slot(const void *slot) {
    // The row is the slot's byte distance from the start of S.rl divided by the pointer size: 16
    // bytes in, with 8-byte pointers, is row 2, "BeginBlendMode". The argument must point into
    // S.rl, or the name lookup would run outside kEntryNames.
    const auto row = (static_cast<const char *>(slot) - reinterpret_cast<const char *>(&S.rl)) / sizeof(void *);
    PyErr_Format(PyExc_RuntimeError, "raylib function %s has no address: pass it to init_raylib_pointers() first",
                 kEntryNames[row]);
    return -1;
}

namespace {

using qbrt::row;

// The Python-visible functions, bound in this order.
constexpr qbrt::FunctionDef kFunctions[] = {
    row<init_raylib_pointers>(),
    row<draw_texture_rec>(),
    row<draw_texture_rec_ez>(),
    row<draw_texture_vec>(),
    row<draw_texture_vec_ez>(),
    row<draw_texture_qbvec>(),
    row<draw_texture_qbvec_ez>(),
    row<draw_texture_pro>(),
    row<begin_blend_mode>(),
    row<end_blend_mode>(),
    row<begin_texture_mode>(),
    row<end_texture_mode>(),
    row<clear_background>(),
    row<begin_shader_mode>(),
    row<end_shader_mode>(),
    row<set_shader_value>(),
    row<set_qbshader_value>(),
    row<get_shader_location>(),
    row<get_qbshader_location>(),
    row<set_shader_value_vec2_qbvec>(),
    row<set_shader_value_vec2_tuple>(),
    row<set_qbshader_value_vec2_qbvec>(),
    row<set_qbshader_value_vec2_tuple>(),
    row<set_shader_value_vec4_tuple>(),
    row<set_qbshader_value_vec4_tuple>(),
    row<set_qbshader_value_vec4_v>(),
    row<set_qbshader_value_float_v>(),
    row<set_shader_value_float>(),
    row<set_qbshader_value_float>(),
    row<set_qbshader_value_int>(),
    row<begin_drawing>(),
    row<end_drawing>(),
};
static_assert(std::size(kFunctions) == 32);

// An index into kFunctions. The assert below ties it to the function's name, so inserting a row
// further up breaks the build instead of silently moving the tint.
constexpr size_t kDefaultTintAfter = 5;  // draw_texture_qbvec
static_assert(std::string_view(kFunctions[kDefaultTintAfter].name) == "draw_texture_qbvec");

constexpr qbrt::NameOf<Constants> kNames[] = {
    {&Constants::str_id, "id"},           {&Constants::str_width, "width"},   {&Constants::str_height, "height"},
    {&Constants::str_mipmaps, "mipmaps"}, {&Constants::str_format, "format"}, {&Constants::str_texture, "texture"},
    {&Constants::str_depth, "depth"},     {&Constants::str_x, "x"},           {&Constants::str_y, "y"},
    {&Constants::str_z, "z"},             {&Constants::str_w, "w"},           {&Constants::str_locs, "locs"},
    {&Constants::str_rl, "rl"},           {&Constants::str_ffi, "ffi"},
    {&Constants::str_modules_name, "quba_ui.core.modules"},
};

constexpr qbrt::GlobalOf<Constants> kGlobals[] = {
    {&Constants::g_base_color_qbvec_ez, "_base_color_qbvec_ez"},
};

// The start's steps run once: out of line and cold, so they take none of the
// inliner's budget from the calls.
QB_COLD int make_constants(Constants &k) {
    if (!qbrt::intern_names(k, kNames) || !qbrt::intern_globals(k, kGlobals)) return -1;
    for (size_t row = 0; row < kRaylibFunctions; ++row)
        if (!k.str_entry[row].adopt(PyUnicode_InternFromString(kEntryNames[row]))) return -1;
    if (!k.offset_001.adopt(PyFloat_FromDouble(0.01)) || !k.int_255.adopt(PyLong_FromLong(255)) ||
        !k.white.adopt(PyTuple_Pack(4, k.int_255.get(), k.int_255.get(), k.int_255.get(), k.int_255.get())))
        return -1;
    return qbrt::ready_function_type();
}

int constants() { return S.make_constants(make_constants); }
void drop_imports() { S.drop_imports(); }

// A sibling class with its size check and, when `vtab` is given, its method table.
QB_COLD int import_class(Held<PyTypeObject> &out, const char *module, const char *cls, size_t size, void **vtab) {
    if (!out.adopt(qbrt::import_type(module, cls, size))) return -1;
    if (vtab) {
        *vtab = qbrt::import_vtable(out);
        if (!*vtab) return -1;
    }
    return 0;
}

int exec_steps(PyObject *m) {
    PyObject *d = S.core.dict;
    if (export_capi(m) < 0) return -1;

    void *vtab = nullptr;
    if (import_class(I.QbVector2, "quba_ui.fast.qbvector2.qbvector2", "QbVector2", sizeof(QbVector2Object),
                     &vtab) < 0 ||
        import_class(I.QbShader, "quba_ui.fast.qbshader.qbshader", "QbShader", sizeof(QbShaderObject), &vtab) < 0 ||
        import_class(I.QbRect, "quba_ui.fast.qbrect.qbrect", "QbRect", sizeof(QbRectObject), &vtab) < 0)
        return -1;
    I.QbRect_vtab = static_cast<QbRectVTable *>(vtab);
    I.plain_QbVector2 = qbrt::plain_attribute(I.QbVector2, K.str_x) && qbrt::plain_attribute(I.QbVector2, K.str_y)
                            ? I.QbVector2.get()
                            : nullptr;
    if (import_class(I.QbRenderTexture, "quba_ui.fast.qbrendertex.qb_render_tex", "QbRenderTexture",
                     sizeof(QbRenderTextureObject), &vtab) < 0 ||
        import_class(I.type, "builtins", "type", sizeof(PyHeapTypeObject), nullptr) < 0)
        return -1;
    I.own_get_texture = static_cast<QbRenderTextureVTable *>(vtab)->c_get_texture;

    S.rl = EntryTable{};

    // The default tint goes in right after draw_texture_qbvec, where the table
    // of the module's names has it.
    const std::span<const qbrt::FunctionDef> functions(kFunctions);
    const size_t tint_at = kDefaultTintAfter + 1;
    if (qbrt::install_functions(S.core, nullptr, functions.first(tint_at)) < 0 ||
        qbrt::adopt_attr(d, "_base_color_qbvec_ez", I.QbRect_vtab->new_(255.0f, 255.0f, 255.0f, 255.0f)) < 0 ||
        qbrt::install_functions(S.core, nullptr, functions.subspan(tint_at)) < 0)
        return -1;
    return qbrt::adopt_attr(d, "__test__", PyDict_New());
}

}  // namespace
}  // namespace quba_raylib

QBRT_DEFINE_MODULE(quba_raylib, quba_raylib::S.core, quba_raylib::constants, quba_raylib::exec_steps,
                   quba_raylib::drop_imports)
