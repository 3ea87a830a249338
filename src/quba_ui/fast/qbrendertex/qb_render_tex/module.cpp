// Start of the render texture module. The class and its method table are
// bound before the bridge is imported: the bridge imports this module in turn
// for QbRenderTexture, so either can be imported first.
#include "rtex.hpp"

namespace qb_render_tex {

State S;

namespace {

#define QB_VEC2 "struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *"
#define QB_RECT "struct __pyx_obj_7quba_ui_4fast_6qbrect_6qbrect_QbRect *"
#define QB_RTEX "struct __pyx_obj_7quba_ui_4fast_11qbrendertex_13qb_render_tex_QbRenderTexture *"

constexpr const char *kBridge = "quba_ui.fast.raylib.quba_raylib";

constexpr qbrt::NameRow kNames[] = {
    {S.str_x, "x"},
    {S.str_y, "y"},
    {S.str_width, "width"},
    {S.str_height, "height"},
    {S.str_texture, "texture"},
    {S.str_id, "id"},
    {S.str_depth, "depth"},
    {S.str_rl, "rl"},
    {S.str_load_render_texture, "load_render_texture"},
    {S.str_unload_render_texture, "unload_render_texture"},
    {S.str_is_window_ready, "is_window_ready"},
    {S.str_window, "window"},
    {S.str_display, "display"},
    {S.str_fast_blit_pro, "fast_blit_pro"},
    {S.str_BlendMode, "BlendMode"},
    {S.str_BLEND_ALPHA, "BLEND_ALPHA"},
    {S.str_render_texture, "render_texture"},
    {S.str_fast_blit, "fast_blit"},
    {S.str_enter, "__enter__"},
    {S.str_exit, "__exit__"},
    {S.str_White, "White"},
    {S.str_empty, ""},
    {S.str_clear, "clear"},
    {S.str_fast_clear, "fast_clear"},
    {S.str_fill, "fill"},
    {S.str_kill, "kill"},
    {S.str_get_rect, "get_rect"},
    {S.str_get_height, "get_height"},
    {S.str_get_width, "get_width"},
    {S.g_md, "md"},
    {S.g_quba_state, "quba_state"},
    {S.g_Color, "Color"},
    {pickle_layout.unpickle_name, "__pyx_unpickle_QbRenderTexture"},
};

int make_constants() {
    if (qbrt::intern_all(kNames) < 0) return -1;
    if (!S.int_0 && !(S.int_0 = PyLong_FromLong(0))) return -1;
    if (!S.empty_tuple && !(S.empty_tuple = PyTuple_New(0))) return -1;
    if (!S.clear_color && !(S.clear_color = PyTuple_Pack(4, S.int_0, S.int_0, S.int_0, S.int_0))) return -1;
    if (!S.origin && !(S.origin = PyTuple_Pack(2, S.int_0, S.int_0))) return -1;
    if (!S.none3 && !(S.none3 = PyTuple_Pack(3, Py_None, Py_None, Py_None))) return -1;
    if (!S.copy_defaults && !(S.copy_defaults = PyTuple_Pack(1, Py_True))) return -1;
    return qbrt::ready_function_type();
}

// Color.White as a default: read now, once per default; a tuple or None.
int read_white(PyObject *&slot) {
    qbrt::Ref color = qbrt::Ref::steal(qbrt::lookup_global(S.core.dict, S.core.builtins, S.g_Color));
    if (!color) return -1;
    PyObject *white = PyObject_GetAttr(color.get(), S.str_White);
    if (!white) return -1;
    if (white != Py_None && !PyTuple_CheckExact(white)) {
        qbrt::raise_expected("tuple", white);
        Py_DECREF(white);
        return -1;
    }
    Py_XSETREF(slot, white);
    return 0;
}

// Defaults made as each method is: the blits read Color.White once each.
PyObject *white_defaults(PyObject *&slot, bool with_blend_mode) {
    if (read_white(slot) < 0) return nullptr;
    return with_blend_mode ? PyTuple_Pack(3, S.int_0, Py_True, slot) : PyTuple_Pack(2, Py_True, slot);
}
PyObject *blit_defaults() { return white_defaults(S.blit_color, true); }
PyObject *qbblit_defaults() { return PyTuple_Pack(3, S.int_0, Py_True, S.base_color); }
PyObject *fast_blit_defaults() { return white_defaults(S.fast_blit_color, false); }
PyObject *blit_texture_defaults() { return white_defaults(S.blit_texture_color, true); }
PyObject *fast_blit_texture_defaults() { return white_defaults(S.fast_blit_texture_color, false); }
PyObject *copy_defaults() { return Py_NewRef(S.copy_defaults); }

constexpr int kMethod = qbrt::kMethod;

// Installed with pickling, before anything is imported.
constexpr qbrt::FunctionDef kPickling[] = {
    {"__reduce__", py_reduce, nullptr, kMethod},
    {"__setstate__", py_setstate, &sig::setstate, kMethod},
};

// The rest of the class, in installation order.
constexpr qbrt::FunctionDef kMethods[] = {
    {"from_rl_render_texture", py_from_rl_render_texture, &sig::from_rl_render_texture, qbrt::kStaticMethod},
    {"blit", py_blit, &sig::blit, kMethod, blit_defaults},
    {"qbblit", py_qbblit, &sig::qbblit, kMethod, qbblit_defaults},
    {"fast_blit", py_fast_blit, &sig::fast_blit, kMethod, fast_blit_defaults},
    {"blit_texture", py_blit_texture, &sig::blit_texture, kMethod, blit_texture_defaults, "texture:object"},
    {"fast_blit_texture", py_fast_blit_texture, &sig::fast_blit_texture, kMethod, fast_blit_texture_defaults,
     "texture:object"},
    {"clear", py_clear, &sig::clear, kMethod},
    {"fast_clear", py_fast_clear, &sig::fast_clear, kMethod},
    {"fill", py_fill, &sig::fill, kMethod},
    {"kill", py_kill, nullptr, kMethod},
    {"get_rect", py_get_rect, nullptr, kMethod},
    {"get_height", py_get_height, nullptr, kMethod},
    {"get_width", py_get_width, nullptr, kMethod},
    {"copy", py_copy, &sig::copy, kMethod, copy_defaults},
    {"__enter__", py_enter, nullptr, kMethod},
    {"__exit__", py_exit, &sig::exit, kMethod},
};

constexpr qbrt::FunctionDef kFunctions[] = {
    {"__pyx_unpickle_QbRenderTexture", py_unpickle, &sig::unpickle},
};

int import_sibling(PyTypeObject *&out, const char *module, const char *cls, void **vtab) {
    PyTypeObject *type = qbrt::import_type(module, cls, 40);
    if (!type) return -1;
    Py_XSETREF(out, type);
    *vtab = qbrt::import_vtable(type);
    return *vtab ? 0 : -1;
}

int bind_bridge() {
    qbrt::Ref bridge = qbrt::Ref::steal(PyImport_ImportModule(kBridge));
    if (!bridge) return -1;
    PyObject *m = bridge.get();
    Bridge &b = S.br;
    if (qbrt::import_function(m, "c_clear_background", b.c_clear_background, "void (PyObject *)") < 0 ||
        qbrt::import_function(m, "c_draw_texture_rec", b.c_draw_texture_rec,
                              "void (PyObject *, PyObject *, PyObject *, PyObject *)") < 0 ||
        qbrt::import_function(m, "c_draw_texture_vec", b.c_draw_texture_vec,
                              "void (PyObject *, PyObject *, PyObject *, int)") < 0 ||
        qbrt::import_function(m, "begin_texture_mode", b.begin_texture_mode,
                              "void (PyObject *, int __pyx_skip_dispatch)") < 0 ||
        qbrt::import_function(m, "clear_background", b.clear_background,
                              "void (PyObject *, int __pyx_skip_dispatch)") < 0 ||
        qbrt::import_function(m, "end_blend_mode", b.end_blend_mode, "void (int __pyx_skip_dispatch)") < 0 ||
        qbrt::import_function(m, "end_texture_mode", b.end_texture_mode, "void (int __pyx_skip_dispatch)") < 0 ||
        qbrt::import_function(m, "begin_blend_mode", b.begin_blend_mode, "void (int, int __pyx_skip_dispatch)") < 0 ||
        qbrt::import_function(m, "c_draw_qbtexture_qbvec", b.c_draw_qbtexture_qbvec,
                              "void (" QB_RTEX ", " QB_VEC2 ", " QB_RECT ", int)") < 0)
        return -1;
    return 0;
}

// `from <module> import <name>` bound under the same name.
int import_name(PyObject *d, const char *module, const char *name) {
    return qbrt::adopt_attr(d, name, qbrt::import_from(module, name));
}

void drop_state() {
    Py_CLEAR(S.QbVector2);
    Py_CLEAR(S.QbRect);
    Py_CLEAR(S.QbShader);
    S.QbVector2_vtab = nullptr;
    S.QbRect_vtab = nullptr;
    S.br = Bridge{};
    Py_CLEAR(S.base_color);
    Py_CLEAR(S.blit_color);
    Py_CLEAR(S.fast_blit_color);
    Py_CLEAR(S.blit_texture_color);
    Py_CLEAR(S.fast_blit_texture_color);
}

int exec_steps(PyObject *) {
    PyObject *d = S.core.dict;

    // The class and its method table, bound before anything is imported.
    if (ready_type() < 0) return -1;
    if (PyDict_SetItemString(d, "QbRenderTexture", reinterpret_cast<PyObject *>(&RenderTextureType)) < 0) return -1;

    // Pickling.
    if (qbrt::install_functions(S.core, &RenderTextureType, kPickling) < 0) {
        PyErr_Format(PyExc_RuntimeError, "Unable to initialize pickling for %.200s", RenderTextureType.tp_name);
        return -1;
    }

    // Sibling classes: QbVector2's and QbRect's tables are kept for their `new`.
    void *vtab = nullptr;
    if (import_sibling(S.QbVector2, "quba_ui.fast.qbvector2.qbvector2", "QbVector2", &vtab) < 0) return -1;
    S.QbVector2_vtab = static_cast<QbVector2VTable *>(vtab);
    if (import_sibling(S.QbRect, "quba_ui.fast.qbrect.qbrect", "QbRect", &vtab) < 0) return -1;
    S.QbRect_vtab = static_cast<QbRectVTable *>(vtab);
    if (import_sibling(S.QbShader, "quba_ui.fast.qbshader.qbshader", "QbShader", &vtab) < 0) return -1;

    // The bridge's native functions.
    if (bind_bridge() < 0) return -1;

    // Package services.
    if (qbrt::adopt_attr(d, "md", PyImport_ImportModule("quba_ui.core.modules")) < 0 ||
        import_name(d, "quba_ui.presentation.color", "Color") < 0 ||
        import_name(d, "quba_ui.core.state", "quba_state") < 0 ||
        import_name(d, "quba_ui.core.annotations", "Annotations") < 0)
        return -1;

    // qbblit's default tint, white with alpha 0; a module variable, not an attribute.
    PyObject *base = S.QbRect_vtab->new_(255.0f, 255.0f, 255.0f, 0.0f);
    if (!base) return -1;
    Py_XSETREF(S.base_color, base);

    // The methods, each reading its default colour as it is made.
    if (qbrt::install_functions(S.core, &RenderTextureType, kMethods) < 0 ||
        qbrt::install_functions(S.core, nullptr, kFunctions) < 0)
        return -1;
    return qbrt::adopt_attr(d, "__test__", PyDict_New());
}

}  // namespace
}  // namespace qb_render_tex

QBRT_DEFINE_MODULE(qb_render_tex, qb_render_tex::S.core, qb_render_tex::make_constants,
                   qb_render_tex::exec_steps, qb_render_tex::drop_state)
