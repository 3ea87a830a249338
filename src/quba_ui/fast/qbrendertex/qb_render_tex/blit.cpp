// Blits, clears and fills: slots 0 to 7 and their Python methods. The checked
// forms switch raylib into this object's target (and blend mode) around the
// draw; the fast forms draw into whatever target is current. A failed step
// ends the operation: the begin calls before it stay begun.
#include "rtex.hpp"

namespace qb_render_tex {

namespace {

inline bool failed() { return QB_UNLIKELY(PyErr_Occurred() != nullptr); }

QB_COLD void raise_bad_dest(PyObject *dest) {
    qbrt::Ref text = qbrt::Ref::steal(PyObject_Format(dest, S.str_empty));
    if (!text) return;
    PyErr_Format(PyExc_ValueError, "Invalid dest argument - %U, must be (x, y) or (x, y, width, height)", text.get());
}

// The destination of the texture blits: handed on as is, but only as a tuple or None.
inline bool texture_dest_ok(PyObject *dest) {
    if (QB_LIKELY(PyTuple_CheckExact(dest) || dest == Py_None)) return true;
    qbrt::raise_expected("tuple", dest);
    return false;
}

// `blend_mode` then `flip` of the blits that switch targets, converted in that order.
inline bool mode_and_flip(PyObject *mode_arg, PyObject *flip_arg, int &blend_mode, int &flip) {
    blend_mode = qbrt::as_i32(mode_arg);
    if (qbrt::int_failed(blend_mode)) return false;
    flip = qbrt::as_truth(flip_arg);
    return flip >= 0;
}

// Checked blits: the blend mode is begun before the target is switched and
// ended after it is switched back. False when a step failed (what was begun
// before it stays begun).
inline bool begin_blit(Self *s, int blend_mode) {
    S.br.begin_blend_mode(blend_mode, 0);
    if (failed()) return false;
    begin_target(s);
    return !failed();
}

inline bool end_blit() {
    S.br.end_texture_mode(0);
    if (failed()) return false;
    S.br.end_blend_mode(0);
    return !failed();
}

}  // namespace

// ---- slots 0 to 4 ----

void c_fast_blit(Self *, Self *qb_texture, PyObject *dest, int flip, PyObject *color) {
    qbrt::Ref h, texture;
    Py_ssize_t n;
    if (!tuple_color_ok(color)) goto error;
    h = qbrt::Ref::steal(qbrt::get_attr(reinterpret_cast<PyObject *>(qb_texture), S.str_height));
    if (!h) goto error;
    if (flip) {
        h = qbrt::Ref::steal(PyNumber_Negative(h.get()));
        if (!h) goto error;
    }
    if (QB_UNLIKELY(dest == Py_None)) {
        PyErr_SetString(PyExc_TypeError, "object of type 'NoneType' has no len()");
        goto error;
    }
    n = PyTuple_GET_SIZE(dest);
    if (n == 2) {
        // the whole texture, its size from the texture record itself
        texture = qbrt::Ref::steal(attr_of(qb_texture->render_texture, S.str_texture));
        if (!texture) goto error;
        S.br.c_draw_texture_vec(texture.get(), dest, color, flip);
        if (failed()) goto error;
    } else if (n == 4) {
        // drawn at the source's own size (from `size`); dest[2] and dest[3] are not read
        texture = qbrt::Ref::steal(attr_of(qb_texture->render_texture, S.str_texture));
        if (!texture) goto error;
        qbrt::Ref width = qbrt::Ref::steal(qbrt::get_attr(reinterpret_cast<PyObject *>(qb_texture), S.str_width));
        if (!width) goto error;
        qbrt::Ref source = qbrt::Ref::steal(PyTuple_Pack(4, S.int_0, S.int_0, width.get(), h.get()));
        if (!source) goto error;
        S.br.c_draw_texture_rec(texture.get(), source.get(), dest, color);
        if (failed()) goto error;
    } else {
        raise_bad_dest(dest);
        goto error;
    }
    return;
error:
    QB_TB("QbRenderTexture.c_fast_blit");
}

void c_fast_blit_texture(Self *, PyObject *texture, PyObject *dest, int flip, PyObject *color) {
    qbrt::Ref state = qbrt::Ref::steal(qbrt::lookup_global(S.core.dict, S.core.builtins, S.g_quba_state));
    qbrt::Ref window, display, done;
    if (!state) goto error;
    window = qbrt::Ref::steal(PyObject_GetAttr(state.get(), S.str_window));
    if (!window) goto error;
    display = qbrt::Ref::steal(PyObject_GetAttr(window.get(), S.str_display));
    if (!display) goto error;
    {
        PyObject *call[5] = {display.get(), texture, dest, flip ? Py_True : Py_False, color};
        done = qbrt::Ref::steal(
            PyObject_VectorcallMethod(S.str_fast_blit_pro, call, 5 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    }
    if (!done) goto error;
    return;
error:
    QB_TB("QbRenderTexture.c_fast_blit_texture");
}

void c_fast_qbblit(Self *, Self *qb_texture, QbVector2Object *dest, int, int flip, QbRectObject *color) {
    // The bridge reads these objects' records directly: None is refused first.
    if (QB_UNLIKELY(reinterpret_cast<PyObject *>(qb_texture) == Py_None)) {
        qbrt::raise_arg_none("qb_texture");
    } else if (QB_UNLIKELY(reinterpret_cast<PyObject *>(dest) == Py_None)) {
        qbrt::raise_arg_none("dest");
    } else if (QB_UNLIKELY(reinterpret_cast<PyObject *>(color) == Py_None)) {
        qbrt::raise_arg_none("color");
    } else {
        S.br.c_draw_qbtexture_qbvec(qb_texture, dest, color, flip);
        if (!failed()) return;
    }
    QB_TB("QbRenderTexture.c_fast_qbblit");
}

void c_fast_clear(Self *, PyObject *color) {
    if (tuple_color_ok(color)) {
        S.br.c_clear_background(color);
        if (!failed()) return;
    }
    QB_TB("QbRenderTexture.c_fast_clear");
}

void c_clear(Self *self, PyObject *color) {
    if (!tuple_color_ok(color)) goto error;
    begin_target(self);
    if (failed()) goto error;
    self->vtab->c_fast_clear(self, color);
    if (failed()) goto error;
    S.br.end_texture_mode(0);
    if (failed()) goto error;
    return;
error:
    QB_TB("QbRenderTexture.c_clear");
}

// ---- slots 5 to 7: clear, fast_clear, fill ----

namespace {

// The override check with the colour argument; true when the override ran
// (or failed) and the native body must not.
inline bool overridden(Self *self, PyObject *name, qbrt::Impl impl, PyObject *color, int &status) {
    PyObject *result = nullptr;
    status = dispatch(self, name, impl, color, &result);
    Py_XDECREF(result);
    return status != 0;
}

}  // namespace

namespace {

// Slots 5 to 7: the override check (flag 0 only), the loaded check, then the
// clear through `body` (slot 4 or 3). False when it failed: the caller adds
// the slot's traceback entry.
bool checked_clear(Self *self, PyObject *color, int skip_dispatch, PyObject *name, qbrt::Impl impl,
                   void (*QbRenderTextureVTable::*body)(Self *, PyObject *)) {
    int status = 0;
    if (!skip_dispatch && overridden(self, name, impl, color, status)) return status >= 0;
    if (!loaded_check(self)) return false;
    (self->vtab->*body)(self, color);
    return !failed();
}

}  // namespace

void clear(Self *self, PyObject *color, int skip_dispatch) {
    if (!checked_clear(self, color, skip_dispatch, S.str_clear, py_clear, &QbRenderTextureVTable::c_clear))
        QB_TB("QbRenderTexture.clear");
}

void fill(Self *self, PyObject *color, int skip_dispatch) {
    if (!checked_clear(self, color, skip_dispatch, S.str_fill, py_fill, &QbRenderTextureVTable::c_clear))
        QB_TB("QbRenderTexture.fill");
}

void fast_clear(Self *self, PyObject *color, int skip_dispatch) {
    if (!checked_clear(self, color, skip_dispatch, S.str_fast_clear, py_fast_clear, &QbRenderTextureVTable::c_fast_clear))
        QB_TB("QbRenderTexture.fast_clear");
}

// ---- Python methods ----

RT_PYFUNC(blit) {
    const qbrt::Params &params = sig::blit;
    PyObject *a[5] = {nullptr, nullptr, S.int_0, Py_True, S.blit_color};
    Self *s = qbrt::as<Self>(self);
    int blend_mode, flip;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    if (!mode_and_flip(a[2], a[3], blend_mode, flip)) goto error;
    if (!qbrt::arg_type_ok(a[0], &RenderTextureType, "qb_texture", qbrt::kSubtypes) ||
        !qbrt::arg_type_ok(a[1], &PyTuple_Type, "dest", qbrt::kExactType) ||
        !qbrt::arg_type_ok(a[4], &PyTuple_Type, "color", qbrt::kExactType | qbrt::kNoneAllowed) ||
        !tuple_color_ok(a[4]))
        goto error;
    if (!loaded_check(s)) goto error;
    if (!begin_blit(s, blend_mode)) goto error;
    s->vtab->c_fast_blit(s, qbrt::as<Self>(a[0]), a[1], flip, a[4]);
    if (failed() || !end_blit()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("QbRenderTexture.blit");
    return nullptr;
}

RT_PYFUNC(qbblit) {
    const qbrt::Params &params = sig::qbblit;
    PyObject *a[5] = {nullptr, nullptr, S.int_0, Py_True, S.base_color};
    Self *s = qbrt::as<Self>(self);
    int blend_mode, flip;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    if (!mode_and_flip(a[2], a[3], blend_mode, flip)) goto error;
    if (!qbrt::arg_type_ok(a[0], &RenderTextureType, "qb_texture", qbrt::kSubtypes) ||
        !qbrt::arg_type_ok(a[1], S.QbVector2, "dest", qbrt::kSubtypes) ||
        !qbrt::arg_type_ok(a[4], S.QbRect, "color", qbrt::kNoneAllowed))
        goto error;
    if (a[4] == Py_None) {
        qbrt::raise_arg_none("color");
        goto error;
    }
    if (!loaded_check(s)) goto error;
    if (!begin_blit(s, blend_mode)) goto error;
    s->vtab->c_fast_qbblit(s, qbrt::as<Self>(a[0]), reinterpret_cast<QbVector2Object *>(a[1]), blend_mode, flip,
                           reinterpret_cast<QbRectObject *>(a[4]));
    if (failed() || !end_blit()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("QbRenderTexture.qbblit");
    return nullptr;
}

RT_PYFUNC(fast_blit) {
    const qbrt::Params &params = sig::fast_blit;
    PyObject *a[4] = {nullptr, nullptr, Py_True, S.fast_blit_color};
    Self *s = qbrt::as<Self>(self);
    int flip;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    flip = qbrt::as_truth(a[2]);
    if (flip < 0) goto error;
    if (!qbrt::arg_type_ok(a[0], &RenderTextureType, "qb_texture", qbrt::kNoneAllowed) ||
        !qbrt::arg_type_ok(a[1], &PyTuple_Type, "dest", qbrt::kExactType | qbrt::kNoneAllowed) ||
        !qbrt::arg_type_ok(a[3], &PyTuple_Type, "color", qbrt::kExactType | qbrt::kNoneAllowed) ||
        !tuple_color_ok(a[3]))
        goto error;
    s->vtab->c_fast_blit(s, qbrt::as<Self>(a[0]), a[1], flip, a[3]);
    if (failed()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("QbRenderTexture.fast_blit");
    return nullptr;
}

RT_PYFUNC(blit_texture) {
    const qbrt::Params &params = sig::blit_texture;
    PyObject *a[5] = {nullptr, nullptr, S.int_0, Py_True, S.blit_texture_color};
    Self *s = qbrt::as<Self>(self);
    int blend_mode, flip;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    if (!mode_and_flip(a[2], a[3], blend_mode, flip)) goto error;
    if (!qbrt::arg_type_ok(a[4], &PyTuple_Type, "color", qbrt::kExactType | qbrt::kNoneAllowed)) goto error;
    if (!loaded_check(s)) goto error;
    if (!begin_blit(s, blend_mode)) goto error;
    if (!texture_dest_ok(a[1])) goto error;
    s->vtab->c_fast_blit_texture(s, a[0], a[1], flip, a[4]);
    if (failed() || !end_blit()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("QbRenderTexture.blit_texture");
    return nullptr;
}

RT_PYFUNC(fast_blit_texture) {
    const qbrt::Params &params = sig::fast_blit_texture;
    PyObject *a[4] = {nullptr, nullptr, Py_True, S.fast_blit_texture_color};
    Self *s = qbrt::as<Self>(self);
    int flip;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    flip = qbrt::as_truth(a[2]);
    if (flip < 0) goto error;
    if (!qbrt::arg_type_ok(a[3], &PyTuple_Type, "color", qbrt::kExactType | qbrt::kNoneAllowed)) goto error;
    if (!texture_dest_ok(a[1])) goto error;
    s->vtab->c_fast_blit_texture(s, a[0], a[1], flip, a[3]);
    if (failed()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("QbRenderTexture.fast_blit_texture");
    return nullptr;
}

#define RT_CLEAR_METHOD(name)                                                                          \
    RT_PYFUNC(name) {                                                                                  \
        const qbrt::Params &params = sig::name;                                                        \
        PyObject *a[1] = {};                                                                           \
        if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;                            \
        if (!qbrt::arg_type_ok(a[0], &PyTuple_Type, "color", qbrt::kExactType | qbrt::kNoneAllowed) || \
            !tuple_color_ok(a[0]))                                                                     \
            goto error;                                                                                \
        name(qbrt::as<Self>(self), a[0], 1);                                                           \
        if (failed()) goto error;                                                                      \
        Py_RETURN_NONE;                                                                                \
    error:                                                                                             \
        QB_TB("QbRenderTexture." #name);                                                               \
        return nullptr;                                                                                \
    }
RT_CLEAR_METHOD(clear)
RT_CLEAR_METHOD(fast_clear)
RT_CLEAR_METHOD(fill)
#undef RT_CLEAR_METHOD

}  // namespace qb_render_tex
