// Blits, clears and fills: slots 0 to 7 and the blit methods. The checked
// forms switch raylib into this object's target (and blend mode) around the
// draw; the fast forms draw into whatever target is current. A failed step
// ends the operation: the begin calls before it stay begun.
#include "methods.hpp"

namespace qb_render_tex {

bool refuse_color(PyObject *color) {
    if (color == Py_None)
        qbrt::raise_arg_none("color");
    else if (!PyTuple_Check(color))
        qbrt::raise_expected("tuple", color);
    else
        qbrt::raise_short_tuple(3, PyTuple_GET_SIZE(color));
    return false;
}

namespace {

QB_COLD void raise_bad_dest(PyObject *dest) {
    qbrt::Ref text = qbrt::Ref::steal(PyObject_Format(dest, K.str_empty));
    if (!text) return;
    PyErr_Format(PyExc_ValueError, "Invalid dest argument - %U, must be (x, y) or (x, y, width, height)", text.get());
}

// The destination of the texture blits: handed on as is, but only as a tuple or None.
inline bool texture_dest_ok(PyObject *dest) {
    if (QB_LIKELY(PyTuple_CheckExact(dest) || dest == Py_None)) return true;
    qbrt::raise_expected("tuple", dest);
    return false;
}

// Checked blits: the loaded check, then the blend mode begun before the
// target is switched and ended after it is switched back. False when a step
// failed (what was begun before it stays begun). The table's entries return
// nothing: each is followed by a look at the calling thread's pending
// exception, its state found once per blit.
[[gnu::always_inline]] inline bool begin_blit(Self *s, int blend_mode, PyThreadState *ts,
                                              const qb_raylib::EntryTable *rl = I.rl) {
    if (!loaded_check(s)) return false;
    begin_blend_mode(blend_mode, rl);
    return !qbrt::pending(ts) && begin_target(s, ts, rl);
}

[[gnu::always_inline]] inline int end_blit(PyThreadState *ts, const qb_raylib::EntryTable *rl = I.rl) {
    end_texture_mode(rl);
    if (qbrt::pending(ts)) return -1;
    end_blend_mode(rl);
    return qbrt::pending(ts) ? -1 : 0;
}

// qb_texture.height is read for both destination forms, and a 2-item one
// never uses it. It is not read where the read can neither run code nor fail
// but by memory: exactly this class (whose `height` reads size.y) holding
// exactly a QbVector2 whose `y` is the class's own.
[[gnu::always_inline]] inline bool height_unseen(Self *q, PyObject *dest) {
    return Py_IS_TYPE(qbrt::as_object(q), &RenderTextureType) && dest != Py_None && PyTuple_GET_SIZE(dest) == 2 &&
           q->size && Py_IS_TYPE(q->size, I.plain_y_QbVector2);
}

// Whether `s` has this class's own method table. Every instance of exactly
// this class has (alloc_object gives it, nothing writes it again), so its type
// answers first: asked before anything is called, that is the type test the
// common call has just made.
[[gnu::always_inline]] inline bool own_table(Self *s) {
    return Py_IS_TYPE(qbrt::as_object(s), &RenderTextureType) || s->vtab == &vtable;
}

// Slot 0's draw where the in-place read does not take it: through the
// bridge's entries (out of line, so the in-place road keeps its registers).
// 0 handed to the entry (raylib may have left an exception pending: the
// caller asks), -1 failed before.
[[gnu::noinline]] int draw_by_entry(Self *qb_texture, PyObject *dest, Py_ssize_t n, int flip, PyObject *color,
                                    PyObject *height) {
    qbrt::Ref texture = qbrt::Ref::steal(attr_of(qb_texture->render_texture, K.str_texture));
    if (!texture) return -1;
    if (n == 2) {
        // the whole texture, its size from the texture record itself
        I.br.c_draw_texture_vec(texture.get(), dest, color, flip);
        return 0;
    }
    // drawn at the source's own size (from `size`); dest[2] and dest[3] are not read
    qbrt::Ref width = qbrt::Ref::steal(qbrt::get_attr(qbrt::as_object(qb_texture), K.str_width));
    if (!width) return -1;
    qbrt::Ref source = qbrt::Ref::steal(PyTuple_Pack(4, K.int_0.get(), K.int_0.get(), width.get(), height));
    if (!source) return -1;
    I.br.c_draw_texture_rec(texture.get(), source.get(), dest, color);
    return 0;
}

// Slot 0's work; `pending` says whether a bridge call that returns nothing
// (or raylib under it) failed.
template <bool ColorChecked = false, class Pending>
[[gnu::always_inline]] inline int fast_blit_work(Self *qb_texture, PyObject *dest, int flip, PyObject *color, Pending pending) {
    if (!ColorChecked && !tuple_color_ok(color)) return -1;
    qbrt::Ref h;
    if (!height_unseen(qb_texture, dest)) {
        h = qbrt::Ref::steal(qbrt::get_attr(qbrt::as_object(qb_texture), K.str_height));
        if (!h) return -1;
        if (flip) {
            h = qbrt::Ref::steal(PyNumber_Negative(h.get()));
            if (!h) return -1;
        }
    }
    if (QB_UNLIKELY(dest == Py_None)) {
        PyErr_SetString(PyExc_TypeError, "object of type 'NoneType' has no len()");
        return -1;
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(dest);
    if (n != 2 && n != 4) {
        raise_bad_dest(dest);
        return -1;
    }
    if (n == 2) {
        // the binding's own record: its texture read where it sits
        const char *rec = target_record(qb_texture->render_texture);
        const auto fn = I.rl->_c_DrawTextureRec;
        qb_raylib::Vector2 pos;
        qb_raylib::Color tint;
        if (QB_LIKELY(rec && fn && qb_raylib::quick_vector2(dest, pos) && qb_raylib::quick_color(color, tint))) {
            const qb_raylib::Texture2D &tex = qb_raylib::target_texture(rec);
            fn(tex, qb_raylib::whole_source(tex, flip), pos, tint);
            return pending() ? -1 : 0;
        }
    }
    if (draw_by_entry(qb_texture, dest, n, flip, color, h.get()) < 0) return -1;
    return pending() ? -1 : 0;
}

// Slot 0 through the object's table; this class's own (`own`: own_table)
// is called directly, with the failure its return says.
[[gnu::always_inline]] inline int fast_blit_slot(Self *self, bool own, Self *qb_texture, PyObject *dest, int flip,
                                                 PyObject *color, PyThreadState *ts) {
    if (QB_LIKELY(own)) {
        // the colour passed the method's ColorTuple test
        if (QB_LIKELY(fast_blit_work<true>(qb_texture, dest, flip, color, [ts] { return qbrt::pending(ts); }) == 0))
            return 0;
        qbrt::add_entry_of<c_fast_blit>();
        return -1;
    }
    self->vtab->c_fast_blit(self, qb_texture, dest, flip, color);
    return qbrt::pending(ts) ? -1 : 0;
}

// Slot 2's work; `pending` says whether the bridge's entry failed.
// `Checked`: the method's argument tests have refused None for all three,
// and `source_own` is own_table(qb_texture).
template <bool Checked = false, class Pending>
[[gnu::always_inline]] inline int fast_qbblit_work(Self *qb_texture, QbVector2Object *dest, int flip, QbRectObject *color,
                                                   Pending pending, bool source_own = false,
                                                   const qb_raylib::EntryTable *rl = I.rl) {
    // The bridge reads these objects' records directly: None is refused first.
    if (!Checked && QB_UNLIKELY(qbrt::as_object(qb_texture) == Py_None)) {
        qbrt::raise_arg_none("qb_texture");
        return -1;
    }
    if (!Checked && QB_UNLIKELY(qbrt::as_object(dest) == Py_None)) {
        qbrt::raise_arg_none("dest");
        return -1;
    }
    if (!Checked && QB_UNLIKELY(qbrt::as_object(color) == Py_None)) {
        qbrt::raise_arg_none("color");
        return -1;
    }
    // this class's own slot 12 (which reads render_texture.texture) over the
    // binding's own record: the texture read where it sits
    if (!Checked) source_own = own_table(qb_texture);
    const char *rec = source_own || qb_texture->vtab->c_get_texture == vtable.c_get_texture
                          ? target_record(qb_texture->render_texture)
                          : nullptr;
    const auto fn = rl->_c_DrawTextureRec;
    if (QB_LIKELY(rec && fn && Py_IS_TYPE(qbrt::as_object(dest), *I.plain_QbVector2))) {
        const qb_raylib::Texture2D &tex = qb_raylib::target_texture(rec);
        fn(tex, qb_raylib::whole_source(tex, flip), qb_raylib::qbvector2_position(dest),
           qb_raylib::qbrect_color(color));
        return pending() ? -1 : 0;
    }
    I.br.c_draw_qbtexture_qbvec(qb_texture, dest, color, flip);
    return pending() ? -1 : 0;
}

}  // namespace

// ---- slots 0 to 4 ----

int c_fast_blit_body(Self *, Self *qb_texture, PyObject *dest, int flip, PyObject *color) {
    return fast_blit_work(qb_texture, dest, flip, color, [] { return failed(); });
}

int c_fast_blit_texture_body(Self *, PyObject *texture, PyObject *dest, int flip, PyObject *color) {
    qbrt::Ref state = qbrt::Ref::steal(qbrt::lookup_global(S.core.dict, S.core.builtins, K.g_quba_state));
    if (!state) return -1;
    qbrt::Ref window = qbrt::Ref::steal(PyObject_GetAttr(state.get(), K.str_window));
    if (!window) return -1;
    qbrt::Ref display = qbrt::Ref::steal(PyObject_GetAttr(window.get(), K.str_display));
    if (!display) return -1;
    PyObject *call[5] = {display.get(), texture, dest, flip ? Py_True : Py_False, color};
    qbrt::Ref done = qbrt::Ref::steal(
        PyObject_VectorcallMethod(K.str_fast_blit_pro, call, 5 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    return done ? 0 : -1;
}

int c_fast_qbblit_body(Self *, Self *qb_texture, QbVector2Object *dest, int, int flip, QbRectObject *color) {
    return fast_qbblit_work(qb_texture, dest, flip, color, [] { return failed(); });
}

int c_fast_clear_body(Self *, PyObject *color) {
    if (!tuple_color_ok(color)) return -1;
    I.br.c_clear_background(color);
    return failed() ? -1 : 0;
}

int c_clear_body(Self *self, PyObject *color) {
    if (!tuple_color_ok(color) || !begin_target(self)) return -1;
    self->vtab->c_fast_clear(self, color);
    if (failed()) return -1;
    end_texture_mode();
    return failed() ? -1 : 0;
}

// ---- slots 5 to 7: the loaded check, then the clear through slot 4 or 3 ----

int clear_body(Self *self, PyObject *color) {
    if (!loaded_check(self)) return -1;
    self->vtab->c_clear(self, color);
    return failed() ? -1 : 0;
}

int fill_body(Self *self, PyObject *color) { return clear_body(self, color); }

int fast_clear_body(Self *self, PyObject *color) {
    if (!loaded_check(self)) return -1;
    self->vtab->c_fast_clear(self, color);
    return failed() ? -1 : 0;
}

// ---- the blit methods ----
// Each one function with its helpers inlined (QB_FLATTEN).

QB_FLATTEN int blit_body(Self *self, Self *qb_texture, PyObject *dest, int blend_mode, int flip, PyObject *color) {
    const bool own = own_table(self);
    PyThreadState *ts = PyThreadState_GetUnchecked();
    if (!begin_blit(self, blend_mode, ts) || fast_blit_slot(self, own, qb_texture, dest, flip, color, ts) < 0)
        return -1;
    return end_blit(ts);
}

QB_FLATTEN int qbblit_body(Self *self, Self *qb_texture, QbVector2Object *dest, int blend_mode, int flip, QbRectObject *color) {
    // the method's tests refused None for the source, dest and colour
    const bool own = own_table(self), source_own = own_table(qb_texture);
    PyThreadState *ts = PyThreadState_GetUnchecked();
    // raylib's table found once: each step reads its slot from a register
    const qb_raylib::EntryTable *rl = I.rl;
    if (!begin_blit(self, blend_mode, ts, rl)) return -1;
    if (QB_LIKELY(own)) {
        // this class's own slot 2, its failure asked of the thread state at hand
        const auto pending = [ts] { return qbrt::pending(ts); };
        if (fast_qbblit_work<true>(qb_texture, dest, flip, color, pending, source_own, rl) < 0) {
            qbrt::add_entry_of<c_fast_qbblit>();
            return -1;
        }
        return end_blit(ts, rl);
    }
    self->vtab->c_fast_qbblit(self, qb_texture, dest, blend_mode, flip, color);
    return qbrt::pending(ts) ? -1 : end_blit(ts);
}

QB_FLATTEN int fast_blit_body(Self *self, Self *qb_texture, PyObject *dest, int flip, PyObject *color) {
    const bool own = own_table(self);
    return fast_blit_slot(self, own, qb_texture, dest, flip, color, PyThreadState_GetUnchecked());
}

int blit_texture_body(Self *self, PyObject *texture, PyObject *dest, int blend_mode, int flip, PyObject *color) {
    PyThreadState *ts = PyThreadState_GetUnchecked();
    if (!begin_blit(self, blend_mode, ts) || !texture_dest_ok(dest)) return -1;
    self->vtab->c_fast_blit_texture(self, texture, dest, flip, color);
    return qbrt::pending(ts) ? -1 : end_blit(ts);
}

int fast_blit_texture_body(Self *self, PyObject *texture, PyObject *dest, int flip, PyObject *color) {
    if (!texture_dest_ok(dest)) return -1;
    self->vtab->c_fast_blit_texture(self, texture, dest, flip, color);
    return failed() ? -1 : 0;
}

}  // namespace qb_render_tex
