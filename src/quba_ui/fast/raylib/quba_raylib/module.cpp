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

State S;

QB_COLD int raise_missing_slot(const void *slot) {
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

constexpr size_t kDefaultTintAfter = 5;  // draw_texture_qbvec
static_assert(std::string_view(kFunctions[kDefaultTintAfter].name) == "draw_texture_qbvec");

constexpr qbrt::NameRow kNames[] = {
    {S.str_id, "id"},         {S.str_width, "width"},   {S.str_height, "height"},
    {S.str_mipmaps, "mipmaps"}, {S.str_format, "format"}, {S.str_texture, "texture"},
    {S.str_depth, "depth"},   {S.str_x, "x"},           {S.str_y, "y"},
    {S.str_z, "z"},           {S.str_w, "w"},           {S.str_locs, "locs"},
    {S.str_rl, "rl"},         {S.str_ffi, "ffi"},
    {S.str_modules_name, "quba_ui.core.modules"},
    {S.g_base_color_qbvec_ez, "_base_color_qbvec_ez"},
};

constexpr auto kEntryKeys = [] {
    return []<size_t... I>(std::index_sequence<I...>) {
        return std::array<qbrt::NameRow, sizeof...(I)>{qbrt::NameRow{S.str_entry[I], kEntryNames[I]}...};
    }(std::make_index_sequence<std::size(kEntryNames)>{});
}();

int make_constants() {
    if (qbrt::intern_all(kNames) < 0 || qbrt::intern_all(kEntryKeys) < 0) return -1;
    if (!S.offset_001 && !(S.offset_001 = PyFloat_FromDouble(0.01))) return -1;
    if (!S.int_255 && !(S.int_255 = PyLong_FromLong(255))) return -1;
    // (255, 255, 255, 255): the opaque white of the _ez forms
    if (!S.white && !(S.white = PyTuple_Pack(4, S.int_255, S.int_255, S.int_255, S.int_255))) return -1;
    return qbrt::ready_function_type();
}

// A sibling class with its size check and, when `vtab` is given, its method table.
int import_class(PyTypeObject *&out, const char *module, const char *cls, size_t size, void **vtab) {
    PyTypeObject *type = qbrt::import_type(module, cls, size);
    if (!type) return -1;
    Py_XSETREF(out, type);
    if (vtab) {
        *vtab = qbrt::import_vtable(type);
        if (!*vtab) return -1;
    }
    return 0;
}

void drop_imports() {
    Py_CLEAR(S.QbVector2);
    S.plain_QbVector2 = nullptr;
    Py_CLEAR(S.QbShader);
    Py_CLEAR(S.QbRect);
    Py_CLEAR(S.QbRenderTexture);
    Py_CLEAR(S.type);
    S.QbRect_vtab = nullptr;
    S.own_get_texture = nullptr;
}

int exec_steps(PyObject *m) {
    PyObject *d = S.core.dict;
    if (export_capi(m) < 0) return -1;

    void *vtab = nullptr;
    if (import_class(S.QbVector2, "quba_ui.fast.qbvector2.qbvector2", "QbVector2", sizeof(QbVector2Object),
                     &vtab) < 0 ||
        import_class(S.QbShader, "quba_ui.fast.qbshader.qbshader", "QbShader", sizeof(QbShaderObject), &vtab) < 0 ||
        import_class(S.QbRect, "quba_ui.fast.qbrect.qbrect", "QbRect", sizeof(QbRectObject), &vtab) < 0)
        return -1;
    S.QbRect_vtab = static_cast<QbRectVTable *>(vtab);
    S.plain_QbVector2 = qbrt::plain_attribute(S.QbVector2, S.str_x) && qbrt::plain_attribute(S.QbVector2, S.str_y)
                            ? S.QbVector2
                            : nullptr;
    if (import_class(S.QbRenderTexture, "quba_ui.fast.qbrendertex.qb_render_tex", "QbRenderTexture",
                     sizeof(QbRenderTextureObject), &vtab) < 0 ||
        import_class(S.type, "builtins", "type", sizeof(PyHeapTypeObject), nullptr) < 0)
        return -1;
    S.own_get_texture = static_cast<QbRenderTextureVTable *>(vtab)->c_get_texture;

    S.rl = EntryTable{};

    // The default tint goes in right after draw_texture_qbvec, where the table
    // of the module's names has it.
    const std::span<const qbrt::FunctionDef> functions(kFunctions);
    const size_t tint_at = kDefaultTintAfter + 1;
    if (qbrt::install_functions(S.core, nullptr, functions.first(tint_at)) < 0 ||
        qbrt::adopt_attr(d, "_base_color_qbvec_ez", S.QbRect_vtab->new_(255.0f, 255.0f, 255.0f, 255.0f)) < 0 ||
        qbrt::install_functions(S.core, nullptr, functions.subspan(tint_at)) < 0)
        return -1;
    return qbrt::adopt_attr(d, "__test__", PyDict_New());
}

}  // namespace
}  // namespace quba_raylib

QBRT_DEFINE_MODULE(quba_raylib, quba_raylib::S.core, quba_raylib::make_constants, quba_raylib::exec_steps,
                   quba_raylib::drop_imports)
