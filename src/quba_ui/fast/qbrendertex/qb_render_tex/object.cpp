// The QbRenderTexture class: allocation, construction, properties, the with
// block, kill, the end-of-life unload, and the loaded and override checks.
#include <algorithm>
#include <cstddef>
#include "rtex.hpp"

namespace qb_render_tex {

QbRenderTextureVTable vtable = {
    c_fast_blit, c_fast_blit_texture, c_fast_qbblit, c_fast_clear, c_clear, clear, fast_clear, fill, kill,
    get_rect,    get_height,          get_width,     c_get_texture, new_,
};

PyObject *binding() {
    qbrt::Ref md = qbrt::Ref::steal(qbrt::lookup_global(S.core.dict, S.core.builtins, S.g_md));
    return md ? PyObject_GetAttr(md.get(), S.str_rl) : nullptr;
}

namespace {

// md.rl.is_window_ready() by its truth value: 1, 0, or -1 with the error set.
int window_ready() {
    qbrt::Ref rl = qbrt::Ref::steal(binding());
    if (!rl) return -1;
    qbrt::Ref ready = qbrt::Ref::steal(PyObject_CallMethodNoArgs(rl.get(), S.str_is_window_ready));
    return ready ? PyObject_IsTrue(ready.get()) : -1;
}

}  // namespace

int run_unload(owner::Unload &u, bool ask_window) {
    if (ask_window) {
        int ready = window_ready();
        if (ready <= 0) {
            owner::end_unload(u, false);
            return ready;
        }
    }
    // md and rl are found anew: the window check may have rebound them
    qbrt::Ref rl = qbrt::Ref::steal(binding());
    qbrt::Ref done = rl ? qbrt::Ref::steal(PyObject_CallMethodOneArg(rl.get(), S.str_unload_render_texture, u.target))
                        : qbrt::Ref();
    owner::end_unload(u, static_cast<bool>(done));
    return done ? 0 : -1;
}

namespace {

QB_COLD void raise_not_loaded() { PyErr_SetString(PyExc_AssertionError, "Render texture not loaded"); }

// ---- allocation, construction ----

PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
    PyObject *o = type->tp_alloc(type, 0);
    if (!o) return nullptr;
    Self *s = qbrt::as<Self>(o);
    s->vtab = &vtable;
    owner::init(s);
    s->size = Py_NewRef(Py_None);
    return o;
}

// Load: a target of int(size.x) by int(size.y) from md.rl. Fields change only
// once the binding has returned it.
int load(Self *self, PyObject *size) {
    qbrt::Ref rl = qbrt::Ref::steal(binding());
    if (!rl) return -1;
    qbrt::Ref x = qbrt::Ref::steal(PyObject_GetAttr(size, S.str_x));
    if (!x) return -1;
    qbrt::Ref width = qbrt::Ref::steal(PyNumber_Long(x.get()));
    if (!width) return -1;
    qbrt::Ref y = qbrt::Ref::steal(PyObject_GetAttr(size, S.str_y));
    if (!y) return -1;
    qbrt::Ref height = qbrt::Ref::steal(PyNumber_Long(y.get()));
    if (!height) return -1;
    PyObject *call[3] = {rl.get(), width.get(), height.get()};
    PyObject *rt = PyObject_VectorcallMethod(S.str_load_render_texture, call, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                             nullptr);
    if (!rt) return -1;
    qbrt::Ref made = qbrt::Ref::steal(rt);
    if (owner::assign(self, rt, 1, owner::How::Loaded) < 0) return -1;
    qbrt::set_field(self->size, size);
    return 0;
}

// __init__(size), from the tuple/dict calling convention.
int tp_init(PyObject *o, PyObject *args, PyObject *kwds) {
    const qbrt::Params &params = sig::init;
    PyObject *a[1] = {};
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    const Py_ssize_t nkw = kwds ? PyDict_GET_SIZE(kwds) : 0;
    PyObject **items = reinterpret_cast<PyTupleObject *>(args)->ob_item;
    if (nkw == 0) {
        if (!qbrt::parse_args(params, items, nargs, nullptr, a)) goto error;
    } else {
        // Keywords: one vectorcall-style stack. The dict's values are borrowed
        // from the call's own dict, which the caller keeps alive.
        PyObject *small[8];
        PyObject **stack = nargs + nkw <= 8 ? small : PyMem_New(PyObject *, nargs + nkw);
        if (!stack) {
            PyErr_NoMemory();
            goto error;
        }
        qbrt::Ref kwnames = qbrt::Ref::steal(PyTuple_New(nkw));
        bool ok = static_cast<bool>(kwnames);
        if (ok) {
            std::copy(items, items + nargs, stack);
            Py_ssize_t pos = 0, k = 0;
            PyObject *key, *value;
            while (PyDict_Next(kwds, &pos, &key, &value)) {
                PyTuple_SET_ITEM(kwnames.get(), k, Py_NewRef(key));
                stack[nargs + k++] = value;
            }
            ok = qbrt::parse_args(params, stack, nargs, kwnames.get(), a);
        }
        if (stack != small) PyMem_Free(stack);
        if (!ok) goto error;
    }
    if (!qbrt::arg_type_ok(a[0], S.QbVector2, "size", qbrt::kSubtypes)) goto error;
    if (load(qbrt::as<Self>(o), a[0]) < 0) goto error;
    return 0;
error:
    QB_TB("QbRenderTexture.__init__");
    return -1;
}

// ---- the end-of-life unload ----

QB_COLD void report_dealloc_error() {
    if (PyErr_ExceptionMatches(PyExc_Exception)) {
        PyErr_Clear();
        return;
    }
    // Printed without the interpreter's exit handling: a SystemExit raised
    // here must not end the process from inside a deallocation.
    PyObject *exc = PyErr_GetRaisedException();
    PyErr_DisplayException(exc);
    PyErr_SetRaisedException(exc);
    PyObject *context = PyUnicode_FromString("quba_ui.fast.qbrendertex.qb_render_tex.QbRenderTexture.__dealloc__");
    PyErr_WriteUnraisable(context ? context : Py_None);
    Py_XDECREF(context);
}

// The end-of-life unload, in the finaliser: the object is whole and may be
// kept alive by what runs here (PEP 442). Its target is taken before the
// binding is asked anything.
int unload_steps(Self *self) {
    qbrt::Ref rt = qbrt::Ref::steal(PyObject_GetAttr(reinterpret_cast<PyObject *>(self), S.str_render_texture));
    if (!rt) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        return 0;
    }
    owner::Unload u;
    int taken = owner::begin_unload(self, owner::Whose::LastHolder, u);
    return taken > 0 ? run_unload(u, true) : taken;
}

// Finalization runs before the cycle collector clears anything, so the target
// is still at hand when a loaded object is reclaimed from a cycle. Whatever
// the attempt raises stays inside; the exception pending before is kept. The
// object's one end-of-life attempt is spent either way.
void tp_finalize(PyObject *o) {
    Self *self = qbrt::as<Self>(o);
    PyObject *pending = PyErr_GetRaisedException();
    if (unload_steps(self) < 0) report_dealloc_error();
    owner::settle(self);
    PyErr_SetRaisedException(pending);
}

// The end-of-life unload when the finaliser above never ran (a subclass's
// __del__ took its place and did not call ours): the object is being
// destroyed, so no code may see it. It leaves its record before the binding
// runs, and only the taken target goes to the binding.
void unload_unreachable(Self *self) {
    PyObject *pending = PyErr_GetRaisedException();
    owner::Unload u;
    int taken = owner::begin_unload(self, owner::Whose::LastHolder, u);
    owner::settle(self);
    if (taken < 0 || (taken > 0 && run_unload(u, true) < 0)) report_dealloc_error();
    PyErr_SetRaisedException(pending);
}

void tp_dealloc(PyObject *o) {
    qbrt::dealloc_object(o, tp_dealloc, [](PyObject *o) {
        Self *s = qbrt::as<Self>(o);
        if (s->loaded) unload_unreachable(s);
        owner::release(s, false);
        Py_CLEAR(s->size);
    });
}

int tp_traverse(PyObject *o, visitproc visit, void *arg) {
    Self *s = qbrt::as<Self>(o);
    Py_VISIT(s->render_texture);
    Py_VISIT(s->size);
    return 0;
}

int tp_clear(PyObject *o) {
    Self *s = qbrt::as<Self>(o);
    // Still loaded: finalization was not ours (a subclass's __del__ took its
    // place). The cycle is broken all the same, the target unloaded first.
    if (s->loaded) unload_unreachable(s);
    owner::release(s, true);
    Py_XSETREF(s->size, Py_NewRef(Py_None));
    return 0;
}

// ---- properties ----

PyObject *get_render_texture(PyObject *o, void *) { return Py_NewRef(qbrt::as<Self>(o)->render_texture); }

int set_render_texture(PyObject *o, PyObject *value, void *) {
    Self *s = qbrt::as<Self>(o);
    if (owner::assign(s, value ? value : Py_None, s->loaded, owner::How::Written) < 0) {
        QB_TB("QbRenderTexture.render_texture.__set__");
        return -1;
    }
    return 0;
}

PyObject *get_size(PyObject *o, void *) { return Py_NewRef(qbrt::as<Self>(o)->size); }

int set_size(PyObject *o, PyObject *value, void *) {
    if (!value) value = Py_None;
    if (value != Py_None && !PyObject_TypeCheck(value, S.QbVector2)) {
        qbrt::raise_cannot_convert(value, S.QbVector2);
        QB_TB("QbRenderTexture.size.__set__");
        return -1;
    }
    qbrt::set_field(qbrt::as<Self>(o)->size, value);
    return 0;
}

PyObject *get_loaded(PyObject *o, void *) { return PyBool_FromLong(qbrt::as<Self>(o)->loaded); }

int set_loaded(PyObject *o, PyObject *value, void *) {
    if (!value) {
        PyErr_SetString(PyExc_NotImplementedError, "__del__");
        return -1;
    }
    int truth = qbrt::as_truth(value);
    if (truth < 0) {
        QB_TB("QbRenderTexture.loaded.__set__");
        return -1;
    }
    Self *s = qbrt::as<Self>(o);
    if (owner::assign(s, s->render_texture, truth, owner::How::Written) < 0) {
        QB_TB("QbRenderTexture.loaded.__set__");
        return -1;
    }
    return 0;
}

#define RT_DERIVED(prop, field, attr)                                  \
    PyObject *get_##prop(PyObject *o, void *) {                        \
        PyObject *v = attr_of(qbrt::as<Self>(o)->field, S.str_##attr); \
        if (!v) QB_TB("QbRenderTexture." #prop ".__get__");            \
        return v;                                                      \
    }
RT_DERIVED(texture, render_texture, texture)
RT_DERIVED(id, render_texture, id)
RT_DERIVED(depth, render_texture, depth)
RT_DERIVED(width, size, x)
RT_DERIVED(height, size, y)
#undef RT_DERIVED

PyGetSetDef getset[] = {
    {"render_texture", get_render_texture, set_render_texture, nullptr, nullptr},
    {"size", get_size, set_size, nullptr, nullptr},
    {"loaded", get_loaded, set_loaded, nullptr, nullptr},
    {"texture", get_texture, nullptr, nullptr, nullptr},
    {"id", get_id, nullptr, nullptr, nullptr},
    {"depth", get_depth, nullptr, nullptr, nullptr},
    {"width", get_width, nullptr, nullptr, nullptr},
    {"height", get_height, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject RenderTextureType = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "quba_ui.fast.qbrendertex.qb_render_tex.QbRenderTexture";
    t.tp_basicsize = sizeof(Self);
    t.tp_dealloc = tp_dealloc;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    t.tp_traverse = tp_traverse;
    t.tp_clear = tp_clear;
    t.tp_getset = getset;
    t.tp_init = tp_init;
    t.tp_new = tp_new;
    t.tp_doc = "QbRenderTexture(size)\n--\n\n";  // a signature, no docstring
    t.tp_finalize = tp_finalize;
    return t;
}();

int ready_type() {
    if (PyType_Ready(&RenderTextureType) < 0) return -1;
    return qbrt::export_vtable(&RenderTextureType, &vtable);
}

PyObject *alloc_object() { return tp_new(&RenderTextureType, S.empty_tuple, nullptr); }

// The loaded check. The interpreter's -O would once have skipped it; it holds
// regardless, so a killed or empty target is never unloaded again or handed to
// raylib, and neither is one unloaded through another holder (ownership.cpp).
bool loaded_check(Self *self) {
    if (QB_LIKELY(owner::usable(self))) return true;
    raise_not_loaded();
    return false;
}

int dispatch(Self *self, PyObject *name, qbrt::Impl impl, PyObject *arg, PyObject **result) {
    PyTypeObject *type = Py_TYPE(self);
    if (QB_LIKELY(type->tp_dictoffset == 0 && !(type->tp_flags & Py_TPFLAGS_HEAPTYPE))) return 0;
    PyObject *found;
    int overridden = qbrt::find_override(qbrt::as_object(self), name, impl, &found);
    if (overridden <= 0) return overridden;
    qbrt::Ref method = qbrt::Ref::steal(found);
    PyObject *r = arg ? PyObject_CallOneArg(method.get(), arg) : PyObject_CallNoArgs(method.get());
    if (!r) return -1;
    *result = r;
    return 1;
}

// ---- slot 12, slot 13, from_rl_render_texture ----

PyObject *c_get_texture(Self *self) {
    PyObject *texture = attr_of(self->render_texture, S.str_texture);
    if (!texture) QB_TB("QbRenderTexture.c_get_texture");
    return texture;
}

Self *new_(QbVector2Object *size) {
    qbrt::Ref obj = qbrt::Ref::steal(alloc_object());
    if (!obj || load(qbrt::as<Self>(obj.get()), reinterpret_cast<PyObject *>(size)) < 0) {
        QB_TB("QbRenderTexture.new");
        return nullptr;
    }
    return qbrt::as<Self>(obj.release());
}

RT_PYFUNC(from_rl_render_texture) {
    (void)self;
    const qbrt::Params &params = sig::from_rl_render_texture;
    PyObject *a[1] = {};
    qbrt::Ref obj, texture, value;
    double width, height;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    obj = qbrt::Ref::steal(alloc_object());
    if (!obj) goto error;
    if (owner::assign(qbrt::as<Self>(obj.get()), a[0], 0, owner::How::Wrapped) < 0) goto error;
    texture = qbrt::Ref::steal(PyObject_GetAttr(a[0], S.str_texture));
    if (!texture) goto error;
    value = qbrt::Ref::steal(PyObject_GetAttr(texture.get(), S.str_width));
    if (!value) goto error;
    width = qbrt::as_double(value.get());
    if (qbrt::double_failed(width)) goto error;
    texture = qbrt::Ref::steal(PyObject_GetAttr(a[0], S.str_texture));
    if (!texture) goto error;
    value = qbrt::Ref::steal(PyObject_GetAttr(texture.get(), S.str_height));
    if (!value) goto error;
    height = qbrt::as_double(value.get());
    if (qbrt::double_failed(height)) goto error;
    {
        PyObject *size = S.QbVector2_vtab->new_(width, height);
        if (!size) goto error;
        Py_XSETREF(qbrt::as<Self>(obj.get())->size, size);
    }
    if (owner::assign(qbrt::as<Self>(obj.get()), a[0], 1, owner::How::Wrapped) < 0) goto error;
    return obj.release();
error:
    // Not loaded yet when dropped here, so the caller's target is not unloaded.
    QB_TB("QbRenderTexture.from_rl_render_texture");
    return nullptr;
}

// ---- with block ----

RT_PYFUNC(enter) {
    (void)args;
    Self *s = qbrt::as<Self>(self);
    if (!qbrt::parse_no_args("__enter__", nargs, kwnames)) goto error;
    if (!loaded_check(s)) goto error;
    begin_target(s);
    if (PyErr_Occurred()) goto error;
    return Py_NewRef(self);
error:
    QB_TB("QbRenderTexture.__enter__");
    return nullptr;
}

RT_PYFUNC(exit) {
    (void)self;
    const qbrt::Params &params = sig::exit;
    PyObject *a[3] = {};
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    S.br.end_texture_mode(0);
    if (PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("QbRenderTexture.__exit__");
    return nullptr;
}

// ---- kill (slot 8) ----

namespace {

// The target is taken and marked before any code runs (the md.rl lookup
// included), so nothing the call lets in (another thread, a callback, a
// finaliser, a lazy module) can unload it again or change what this kill
// unloads; made live again if the binding fails, `loaded` then staying true.
int kill_body(Self *self) {
    if (!loaded_check(self)) return -1;
    owner::Unload u;
    int taken = owner::begin_unload(self, owner::Whose::AnyHolder, u);
    if (taken <= 0) {
        if (taken == 0) raise_not_loaded();
        return -1;
    }
    return run_unload(u, false);
}

}  // namespace

void kill(Self *self, int skip_dispatch) {
    if (!skip_dispatch) {
        PyObject *result = nullptr;
        int r = dispatch(self, S.str_kill, py_kill, nullptr, &result);
        if (r != 0) {
            Py_XDECREF(result);
            if (r < 0) QB_TB("QbRenderTexture.kill");
            return;
        }
    }
    if (kill_body(self) < 0) QB_TB("QbRenderTexture.kill");
}

RT_PYFUNC(kill) {
    (void)args;
    if (!qbrt::parse_no_args("kill", nargs, kwnames)) goto error;
    kill(qbrt::as<Self>(self), 1);
    if (PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("QbRenderTexture.kill");
    return nullptr;
}

}  // namespace qb_render_tex
