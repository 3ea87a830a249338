// Size questions (slots 9 to 11) answered from `size` on every call, and copy:
// a new render target of the same size with this one drawn into it.
#include "methods.hpp"

namespace qb_render_tex {

namespace {

// size.x or size.y as a native double; false with the exception on failure.
bool size_part(Self *self, PyObject *name, double &out) {
    qbrt::Ref v = qbrt::Ref::steal(attr_of(self->size, name));
    if (!v) return false;
    out = qbrt::as_double(v.get());
    return !qbrt::double_failed(out);
}

}  // namespace

// ---- slots 9 to 11 ----

PyObject *get_rect_body(Self *self) {
    double width, height;
    if (!size_part(self, K.str_x, width) || !size_part(self, K.str_y, height)) return nullptr;
    return I.QbRect_vtab->new_(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

int get_height_body(Self *self, double *out) { return size_part(self, K.str_y, *out) ? 0 : -1; }

int get_width_body(Self *self, double *out) { return size_part(self, K.str_x, *out) ? 0 : -1; }

// ---- copy ----

namespace {

// A bound special method looked up on the object's class.
PyObject *special(PyObject *obj, PyObject *name) {
    PyObject *f = qbrt::type_lookup(Py_TYPE(obj), name);
    if (!f) {
        if (!PyErr_Occurred()) PyErr_SetObject(PyExc_AttributeError, name);
        return nullptr;
    }
    descrgetfunc get = Py_TYPE(f)->tp_descr_get;
    return get ? get(f, obj, qbrt::as_object(Py_TYPE(obj))) : Py_NewRef(f);
}

// The body of the with block; 0 or -1.
int copy_into(Self *target, Self *source, int flip) {
    target->vtab->fast_clear(target, K.clear_color, 0);
    if (failed()) return -1;
    qbrt::Ref rl = qbrt::Ref::steal(binding());
    if (!rl) return -1;
    qbrt::Ref modes = qbrt::Ref::steal(PyObject_GetAttr(rl.get(), K.str_BlendMode));
    if (!modes) return -1;
    qbrt::Ref alpha = qbrt::Ref::steal(PyObject_GetAttr(modes.get(), K.str_BLEND_ALPHA));
    if (!alpha) return -1;
    int mode = qbrt::as_i32(alpha.get());
    if (qbrt::int_failed(mode)) return -1;
    begin_blend_mode(mode);
    if (failed()) return -1;
    PyObject *call[4] = {qbrt::as_object(target), qbrt::as_object(source), K.origin, flip ? Py_True : Py_False};
    qbrt::Ref done =
        qbrt::Ref::steal(PyObject_VectorcallMethod(K.str_fast_blit, call, 4 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!done) return -1;
    end_blend_mode();
    return failed() ? -1 : 0;
}

// __exit__ of the with block that copy opens, after its body failed with the
// pending exception: that exception again unless __exit__ suppressed it.
int exit_after_failure(PyObject *exit) {
    PyObject *exc = PyErr_GetRaisedException();
    PyObject *call[3] = {qbrt::as_object(Py_TYPE(exc)), exc, PyException_GetTraceback(exc)};
    qbrt::Ref tb = qbrt::Ref::steal(call[2] ? call[2] : Py_NewRef(Py_None));
    call[2] = tb.get();
    qbrt::Ref handled = qbrt::Ref::steal(PyObject_Vectorcall(exit, call, 3, nullptr));
    int truth = handled ? PyObject_IsTrue(handled.get()) : -1;
    if (truth < 0) {
        qbrt::chain_exception(exc);
        return -1;
    }
    if (truth == 0) {
        PyErr_SetRaisedException(exc);
        return -1;
    }
    Py_DECREF(exc);  // __exit__ suppressed it
    return 0;
}

}  // namespace

PyObject *copy_body(Self *self, int flip) {
    if (!loaded_check(self)) return nullptr;
    // the class itself, never type(self), and the very same size object
    qbrt::Ref size = qbrt::Ref::borrow(self->size);
    qbrt::Ref copy = qbrt::Ref::steal(PyObject_CallOneArg(qbrt::as_object(&RenderTextureType), size.get()));
    if (!copy) return nullptr;
    qbrt::Ref exit = qbrt::Ref::steal(special(copy.get(), K.str_exit));
    if (!exit) return nullptr;
    qbrt::Ref enter = qbrt::Ref::steal(special(copy.get(), K.str_enter));
    if (!enter) return nullptr;
    qbrt::Ref entered = qbrt::Ref::steal(PyObject_CallNoArgs(enter.get()));
    if (!entered) return nullptr;
    if (copy_into(qbrt::as<Self>(copy.get()), self, flip) < 0) {
        if (exit_after_failure(exit.get()) < 0) return nullptr;
    } else {
        qbrt::Ref done = qbrt::Ref::steal(PyObject_Call(exit.get(), K.none3, nullptr));
        if (!done) return nullptr;
    }
    return copy.release();
}

}  // namespace qb_render_tex
