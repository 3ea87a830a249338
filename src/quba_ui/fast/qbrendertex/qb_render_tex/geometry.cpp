// Size questions (slots 9 to 11) answered from `size` on every call, and copy:
// a new render target of the same size with this one drawn into it.
#include "rtex.hpp"

namespace qb_render_tex {

namespace {

// size.x or size.y as a native double; -1.0 with an exception on failure.
double size_part(Self *self, PyObject *name) {
    qbrt::Ref v = qbrt::Ref::steal(attr_of(self->size, name));
    if (!v) return -1.0;
    return qbrt::as_double(v.get());
}

}  // namespace

// ---- slots 9 to 11 ----

PyObject *get_rect(Self *self, int skip_dispatch) {
    if (!skip_dispatch) {
        PyObject *result = nullptr;
        int r = dispatch(self, S.str_get_rect, py_get_rect, nullptr, &result);
        if (r < 0) goto error;
        if (r > 0) {
            if (result == Py_None || PyObject_TypeCheck(result, S.QbRect)) return result;
            qbrt::raise_cannot_convert(result, S.QbRect);
            Py_DECREF(result);
            goto error;
        }
    }
    {
        double width = size_part(self, S.str_x);
        if (qbrt::double_failed(width)) goto error;
        double height = size_part(self, S.str_y);
        if (qbrt::double_failed(height)) goto error;
        PyObject *rect = S.QbRect_vtab->new_(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
        if (!rect) goto error;
        return rect;
    }
error:
    QB_TB("QbRenderTexture.get_rect");
    return nullptr;
}

namespace {

double side(Self *self, int skip_dispatch, PyObject *method, qbrt::Impl impl, PyObject *part) {
    if (!skip_dispatch) {
        PyObject *result = nullptr;
        int r = dispatch(self, method, impl, nullptr, &result);
        if (r < 0) return 0.0;
        if (r > 0) {
            double v = qbrt::as_double(result);
            Py_DECREF(result);
            return qbrt::double_failed(v) ? 0.0 : v;
        }
    }
    double v = size_part(self, part);
    return qbrt::double_failed(v) ? 0.0 : v;
}

}  // namespace

double get_height(Self *self, int skip_dispatch) {
    double v = side(self, skip_dispatch, S.str_get_height, py_get_height, S.str_y);
    if (v == 0.0 && PyErr_Occurred()) QB_TB("QbRenderTexture.get_height");
    return v;
}

double get_width(Self *self, int skip_dispatch) {
    double v = side(self, skip_dispatch, S.str_get_width, py_get_width, S.str_x);
    if (v == 0.0 && PyErr_Occurred()) QB_TB("QbRenderTexture.get_width");
    return v;
}

// ---- Python methods ----

RT_PYFUNC(get_rect) {
    (void)args;
    PyObject *rect = nullptr;
    if (qbrt::parse_no_args("get_rect", nargs, kwnames)) rect = get_rect(qbrt::as<Self>(self), 1);
    if (!rect) QB_TB("QbRenderTexture.get_rect");
    return rect;
}

#define RT_SIDE_METHOD(name)                                                   \
    RT_PYFUNC(name) {                                                          \
        (void)args;                                                            \
        if (qbrt::parse_no_args(#name, nargs, kwnames)) {                      \
            double v = name(qbrt::as<Self>(self), 1);                          \
            if (!(v == 0.0 && PyErr_Occurred())) return PyFloat_FromDouble(v); \
        }                                                                      \
        QB_TB("QbRenderTexture." #name);                                       \
        return nullptr;                                                        \
    }
RT_SIDE_METHOD(get_height)
RT_SIDE_METHOD(get_width)
#undef RT_SIDE_METHOD

namespace {

// A bound special method looked up on the object's class.
PyObject *special(PyObject *obj, PyObject *name) {
    PyObject *f = _PyType_Lookup(Py_TYPE(obj), name);
    if (!f) {
        if (!PyErr_Occurred()) PyErr_SetObject(PyExc_AttributeError, name);
        return nullptr;
    }
    descrgetfunc get = Py_TYPE(f)->tp_descr_get;
    return get ? get(f, obj, reinterpret_cast<PyObject *>(Py_TYPE(obj))) : Py_NewRef(f);
}

// The body of the with block; 0 or -1.
int copy_into(Self *target, Self *source, int flip) {
    target->vtab->fast_clear(target, S.clear_color, 0);
    if (PyErr_Occurred()) return -1;
    qbrt::Ref rl = qbrt::Ref::steal(binding());
    if (!rl) return -1;
    qbrt::Ref modes = qbrt::Ref::steal(PyObject_GetAttr(rl.get(), S.str_BlendMode));
    if (!modes) return -1;
    qbrt::Ref alpha = qbrt::Ref::steal(PyObject_GetAttr(modes.get(), S.str_BLEND_ALPHA));
    if (!alpha) return -1;
    int mode = qbrt::as_i32(alpha.get());
    if (qbrt::int_failed(mode)) return -1;
    S.br.begin_blend_mode(mode, 0);
    if (PyErr_Occurred()) return -1;
    PyObject *call[4] = {reinterpret_cast<PyObject *>(target), reinterpret_cast<PyObject *>(source), S.origin,
                         flip ? Py_True : Py_False};
    qbrt::Ref done =
        qbrt::Ref::steal(PyObject_VectorcallMethod(S.str_fast_blit, call, 4 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!done) return -1;
    S.br.end_blend_mode(0);
    return PyErr_Occurred() ? -1 : 0;
}

}  // namespace

RT_PYFUNC(copy) {
    const qbrt::Params &params = sig::copy;
    PyObject *a[1] = {Py_True};
    Self *s = qbrt::as<Self>(self);
    int flip;
    qbrt::Ref copy, exit, enter, entered;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    flip = qbrt::as_truth(a[0]);
    if (flip < 0) goto error;
    if (!loaded_check(s)) goto error;
    // the class itself, never type(self), and the very same size object
    copy = qbrt::Ref::steal(
        PyObject_CallOneArg(reinterpret_cast<PyObject *>(&RenderTextureType), qbrt::Ref::borrow(s->size).get()));
    if (!copy) goto error;
    exit = qbrt::Ref::steal(special(copy.get(), S.str_exit));
    if (!exit) goto error;
    enter = qbrt::Ref::steal(special(copy.get(), S.str_enter));
    if (!enter) goto error;
    entered = qbrt::Ref::steal(PyObject_CallNoArgs(enter.get()));
    if (!entered) goto error;
    if (copy_into(qbrt::as<Self>(copy.get()), s, flip) < 0) {
        PyObject *exc = PyErr_GetRaisedException();
        PyObject *call[3] = {reinterpret_cast<PyObject *>(Py_TYPE(exc)), exc, PyException_GetTraceback(exc)};
        qbrt::Ref tb = qbrt::Ref::steal(call[2] ? call[2] : Py_NewRef(Py_None));
        call[2] = tb.get();
        qbrt::Ref handled = qbrt::Ref::steal(PyObject_Vectorcall(exit.get(), call, 3, nullptr));
        if (!handled) {
            _PyErr_ChainExceptions1(exc);
            goto error;
        }
        int truth = PyObject_IsTrue(handled.get());
        if (truth <= 0) {
            if (truth < 0)
                _PyErr_ChainExceptions1(exc);
            else
                PyErr_SetRaisedException(exc);
            goto error;
        }
        Py_DECREF(exc);  // __exit__ suppressed it
    } else {
        qbrt::Ref done = qbrt::Ref::steal(PyObject_Call(exit.get(), S.none3, nullptr));
        if (!done) goto error;
    }
    return copy.release();
error:
    QB_TB("QbRenderTexture.copy");
    return nullptr;
}

}  // namespace qb_render_tex
