// Start of the render texture module. The class and its method table are
// bound before the bridge is imported: the bridge imports this module in turn
// for QbRenderTexture, so either can be imported first.
#include "methods.hpp"

namespace qb_render_tex {

// Shared by the whole module: read_white and binding() look names up through its core's dictionary
// and builtins, and exec_steps binds the imports into that same dictionary.
State S{{"qb_render_tex", kModule, kFile}};

// Looks Color up anew on each call and stores its White in `slot`. Returns -1 on failure with
// `slot` untouched, since adoption is the last step. Color has to be bound first, which exec_steps
// does before it installs kMethods.
int read_white(Held<> &slot) {
    qbrt::Ref color = qbrt::Ref::steal(qbrt::lookup_global(S.core.dict, S.core.builtins, K.g_Color));
    if (!color) return -1;
    qbrt::Ref white = qbrt::Ref::steal(PyObject_GetAttr(color.get(), K.str_White));
    if (!white) return -1;
    // None passes as a colour. Anything else must be exactly a tuple, so a tuple subclass is
    // refused too.
    if (white.get() != Py_None && !PyTuple_CheckExact(white.get())) {
        qbrt::raise_expected("tuple", white.get());
        return -1;
    }
    // release() hands the reference over to the slot, so the local Ref no longer drops it on
    // return.
    slot.adopt(white.release());
    return 0;
}

namespace {

using qbrt::row;

// The text is what gets looked up on the Python side, so it must match the attribute's spelling
// there: `str_enter` stands for "__enter__", not "enter".
constexpr qbrt::NameOf<Constants> kNames[] = {
    {&Constants::str_x, "x"},
    {&Constants::str_y, "y"},
    {&Constants::str_width, "width"},
    {&Constants::str_height, "height"},
    {&Constants::str_texture, "texture"},
    {&Constants::str_id, "id"},
    {&Constants::str_depth, "depth"},
    {&Constants::str_rl, "rl"},
    {&Constants::str_load_render_texture, "load_render_texture"},
    {&Constants::str_unload_render_texture, "unload_render_texture"},
    {&Constants::str_is_window_ready, "is_window_ready"},
    {&Constants::str_window, "window"},
    {&Constants::str_display, "display"},
    {&Constants::str_fast_blit_pro, "fast_blit_pro"},
    {&Constants::str_BlendMode, "BlendMode"},
    {&Constants::str_BLEND_ALPHA, "BLEND_ALPHA"},
    {&Constants::str_render_texture, "render_texture"},
    {&Constants::str_fast_blit, "fast_blit"},
    {&Constants::str_enter, "__enter__"},
    {&Constants::str_exit, "__exit__"},
    {&Constants::str_White, "White"},
    {&Constants::str_empty, ""},
};

// md, quba_state and Color must be spelled as exec_steps binds them, or lookups through these
// names would miss.
constexpr qbrt::GlobalOf<Constants> kGlobals[] = {
    {&Constants::g_md, "md"},
    {&Constants::g_quba_state, "quba_state"},
    {&Constants::g_Color, "Color"},
    {&Constants::g_unpickle, "__pyx_unpickle_QbRenderTexture"},
};

// Builds clear_color as (0, 0, 0, 0) and origin as (0, 0), both from the one int_0 object.
int make_constants(Constants &k) {
    // The order matters: int_0 is made before the tuples that pack it, and || stops at the first
    // failure, so PyTuple_Pack is not handed a null int_0.
    if (!qbrt::intern_names(k, kNames) || !qbrt::intern_globals(k, kGlobals) ||
        !k.int_0.adopt(PyLong_FromLong(0)) ||
        !k.clear_color.adopt(PyTuple_Pack(4, k.int_0.get(), k.int_0.get(), k.int_0.get(), k.int_0.get())) ||
        !k.origin.adopt(PyTuple_Pack(2, k.int_0.get(), k.int_0.get())) ||
        !k.none3.adopt(PyTuple_Pack(3, Py_None, Py_None, Py_None)))
        return -1;
    return qbrt::ready_function_type();
}

int constants() { return S.make_constants(make_constants); }
void drop_imports() { S.drop_imports(); }

// Installed with pickling, before anything is imported.
constexpr qbrt::FunctionDef kPickling[] = {row<reduce>(), row<setstate>()};

// The rest of the class, in installation order; each blit reads its default
// colour as it is made.
constexpr qbrt::FunctionDef kMethods[] = {
    row<from_rl_render_texture>(), row<blit>(),   row<qbblit>(),     row<fast_blit>(),
    row<blit_texture>(),           row<fast_blit_texture>(),          row<clear>(),
    row<fast_clear>(),             row<fill>(),   row<kill>(),       row<get_rect>(),
    row<get_height>(),             row<get_width>(), row<copy>(),    row<enter>(),
    row<exit>(),
};

constexpr qbrt::FunctionDef kFunctions[] = {row<unpickle>()};

// Binds a class to `out` and fetches its method table. The table must exist even when `vtab` is
// null and the caller does not want the pointer.
template <class VTable>
int import_sibling(Held<PyTypeObject> &out, const char *module, const char *cls, VTable **vtab) {
    if (!out.adopt(qbrt::import_type(module, cls, 40))) return -1;
    void *table = qbrt::import_vtable(out);
    if (!table) return -1;
    // The cast is unchecked: VTable has to describe the layout the sibling module really exports.
    if (vtab) *vtab = static_cast<VTable *>(table);
    return 0;
}

// Taken only beside the very entries bound, and only whole.
void bind_reads() {
    auto *d = static_cast<const qb_capi::Reads *>(qbrt::find_private(qb_capi::kReadsKey));
    const Bridge &b = I.br;
    if (!d || d->size < sizeof(qb_capi::Reads) || d->draw_entry != b.c_draw_texture_vec ||
        d->begin_entry != b.begin_texture_mode || d->qb_entry != b.c_draw_qbtexture_qbvec ||
        d->blend_entry != b.begin_blend_mode || d->end_target_entry != b.end_texture_mode ||
        d->end_blend_entry != b.end_blend_mode || !d->rl || !d->records || !d->plain_QbVector2)
        return;
    I.rl = d->rl;
    I.records = d->records;
    I.plain_QbVector2 = d->plain_QbVector2;
}

int bind_bridge() {
    qbrt::Ref bridge = qbrt::Ref::steal(PyImport_ImportModule("quba_ui.fast.raylib.quba_raylib"));
    if (!bridge) return -1;
    PyObject *m = bridge.get();
    Bridge &b = I.br;
    namespace capi = qb_capi;
    return qbrt::import_entry<capi::c_clear_background>(m, b.c_clear_background) < 0 ||
                   qbrt::import_entry<capi::c_draw_texture_rec>(m, b.c_draw_texture_rec) < 0 ||
                   qbrt::import_entry<capi::c_draw_texture_vec>(m, b.c_draw_texture_vec) < 0 ||
                   qbrt::import_entry<capi::begin_texture_mode>(m, b.begin_texture_mode) < 0 ||
                   qbrt::import_entry<capi::clear_background>(m, b.clear_background) < 0 ||
                   qbrt::import_entry<capi::end_blend_mode>(m, b.end_blend_mode) < 0 ||
                   qbrt::import_entry<capi::end_texture_mode>(m, b.end_texture_mode) < 0 ||
                   qbrt::import_entry<capi::begin_blend_mode>(m, b.begin_blend_mode) < 0 ||
                   qbrt::import_entry<capi::c_draw_qbtexture_qbvec>(m, b.c_draw_qbtexture_qbvec) < 0
               ? -1
               : (bind_reads(), 0);
}

// `from <module> import <name>` bound under the same name.
int import_name(PyObject *d, const char *module, const char *name) {
    return qbrt::adopt_attr(d, name, qbrt::import_from(module, name));
}

int exec_steps(PyObject *) {
    PyObject *d = S.core.dict;

    // The class and its method table, bound before anything is imported.
    if (ready_type() < 0 || !owner::ready()) return -1;
    if (PyDict_SetItemString(d, "QbRenderTexture", qbrt::as_object(&RenderTextureType)) < 0) return -1;

    // Pickling.
    if (qbrt::install_functions(S.core, &RenderTextureType, kPickling) < 0) {
        PyErr_Format(PyExc_RuntimeError, "Unable to initialize pickling for %.200s", RenderTextureType.tp_name);
        return -1;
    }

    // Sibling classes: QbVector2's and QbRect's tables are kept for their `new`.
    QbShaderVTable *shader_table = nullptr;
    if (import_sibling(I.QbVector2, "quba_ui.fast.qbvector2.qbvector2", "QbVector2", &I.QbVector2_vtab) < 0 ||
        import_sibling(I.QbRect, "quba_ui.fast.qbrect.qbrect", "QbRect", &I.QbRect_vtab) < 0 ||
        import_sibling(I.QbShader, "quba_ui.fast.qbshader.qbshader", "QbShader", &shader_table) < 0)
        return -1;

    I.plain_y_QbVector2 = qbrt::plain_attribute(I.QbVector2.get(), K.str_y) ? I.QbVector2.get() : nullptr;

    // The bridge's native functions.
    if (bind_bridge() < 0) return -1;

    // Package services.
    if (qbrt::adopt_attr(d, "md", PyImport_ImportModule("quba_ui.core.modules")) < 0 ||
        import_name(d, "quba_ui.presentation.color", "Color") < 0 ||
        import_name(d, "quba_ui.core.state", "quba_state") < 0 ||
        import_name(d, "quba_ui.core.annotations", "Annotations") < 0)
        return -1;

    // qbblit's default tint, white with alpha 0; a module variable, not an
    // attribute. Made by QbRect's own `new`, so a QbRect record whatever the
    // class the module exposes (one larger than expected only warns).
    if (!I.base_color.adopt(I.QbRect_vtab->new_(255.0f, 255.0f, 255.0f, 0.0f))) return -1;

    if (qbrt::install_functions(S.core, &RenderTextureType, kMethods) < 0 ||
        qbrt::install_functions(S.core, nullptr, kFunctions) < 0)
        return -1;
    return qbrt::adopt_attr(d, "__test__", PyDict_New());
}

}  // namespace
}  // namespace qb_render_tex

// The constants must be made before exec_steps runs, since it already uses K.str_y.
QBRT_DEFINE_MODULE(qb_render_tex, qb_render_tex::S.core, qb_render_tex::constants, qb_render_tex::exec_steps,
                   qb_render_tex::drop_imports)
