// The QbRenderTexture class: allocation, construction, properties, the with
// block, kill, the end-of-life unload, the loaded check and the method table.
#include <cstddef>
#include "methods.hpp"

namespace qb_render_tex {

// The slots in the table's order (the binary interface).
QbRenderTextureVTable vtable = {
    qbrt::slot<c_fast_blit>(), qbrt::slot<c_fast_blit_texture>(), qbrt::slot<c_fast_qbblit>(),
    qbrt::slot<c_fast_clear>(), qbrt::slot<c_clear>(),           qbrt::slot<clear>(),
    qbrt::slot<fast_clear>(),   qbrt::slot<fill>(),              qbrt::slot<kill>(),
    qbrt::slot<get_rect>(),     qbrt::slot<get_height>(),        qbrt::slot<get_width>(),
    qbrt::slot<c_get_texture>(), qbrt::slot<new_>(),
};

PyObject *binding() {
    qbrt::Ref md = qbrt::Ref::steal(qbrt::lookup_global(S.core.dict, S.core.builtins, K.g_md));
    return md ? PyObject_GetAttr(md.get(), K.str_rl) : nullptr;
}

PyObject *attr_of_deep(PyObject *held, PyObject *name) {
    static constexpr char kWhere[] = " while reading a render texture's attribute";
    if (attr_depth >= Py_GetRecursionLimit()) {
        PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", kWhere);
        return nullptr;
    }
    if (Py_EnterRecursiveCall(kWhere)) return nullptr;
    qbrt::Ref hold = qbrt::Ref::borrow(held);
    ++attr_depth;
    PyObject *v = qb_raylib::record_attr(held, name);
    --attr_depth;
    Py_LeaveRecursiveCall();
    return v;
}

namespace {

// md.rl.is_window_ready() by its truth value: 1, 0, or -1 with the error set.
int window_ready() {
    qbrt::Ref rl = qbrt::Ref::steal(binding());
    if (!rl) return -1;
    qbrt::Ref ready = qbrt::Ref::steal(PyObject_CallMethodNoArgs(rl.get(), K.str_is_window_ready));
    return ready ? PyObject_IsTrue(ready.get()) : -1;
}

QB_COLD void raise_not_loaded() { PyErr_SetString(PyExc_AssertionError, "Render texture not loaded"); }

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
    qbrt::Ref done = rl ? qbrt::Ref::steal(PyObject_CallMethodOneArg(rl.get(), K.str_unload_render_texture, u.target))
                        : qbrt::Ref();
    owner::end_unload(u, static_cast<bool>(done));
    return done ? 0 : -1;
}

// The loaded check. The interpreter's -O would once have skipped it; it holds
// regardless, so a killed or empty target is never unloaded again or handed to
// raylib, and neither is one unloaded through another holder (ownership.hpp).
bool loaded_check(Self *self) {
    if (QB_LIKELY(owner::usable(self))) return true;
    raise_not_loaded();
    return false;
}

namespace {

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
    qbrt::Ref x = qbrt::Ref::steal(PyObject_GetAttr(size, K.str_x));
    if (!x) return -1;
    qbrt::Ref width = qbrt::Ref::steal(PyNumber_Long(x.get()));
    if (!width) return -1;
    qbrt::Ref y = qbrt::Ref::steal(PyObject_GetAttr(size, K.str_y));
    if (!y) return -1;
    qbrt::Ref height = qbrt::Ref::steal(PyNumber_Long(y.get()));
    if (!height) return -1;
    PyObject *call[3] = {rl.get(), width.get(), height.get()};
    qbrt::Ref made = qbrt::Ref::steal(
        PyObject_VectorcallMethod(K.str_load_render_texture, call, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!made || owner::assign(self, made.get(), 1, owner::How::Loaded) < 0) return -1;
    qbrt::set_field(self->size, size);
    return 0;
}

// ---- the end of life ----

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
    qbrt::Ref rt = qbrt::Ref::steal(PyObject_GetAttr(qbrt::as_object(self), K.str_render_texture));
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

PyGetSetDef getset[] = {
    qbrt::getset_row<render_texture_property>(), qbrt::getset_row<size_property>(),
    qbrt::getset_row<loaded_property>(),         qbrt::getset_row<texture_property>(),
    qbrt::getset_row<id_property>(),             qbrt::getset_row<depth_property>(),
    qbrt::getset_row<width_property>(),          qbrt::getset_row<height_property>(),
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
    t.tp_init = qbrt::tp_init<init>();
    t.tp_new = tp_new;
    t.tp_doc = "QbRenderTexture(size)\n--\n\n";  // a signature, no docstring
    t.tp_finalize = tp_finalize;
    return t;
}();

int ready_type() {
    if (qbrt::ready_static_type<&RenderTextureType>() < 0) return -1;
    return qbrt::export_vtable(&RenderTextureType, &vtable);
}

PyObject *alloc_object() { return tp_new(&RenderTextureType, nullptr, nullptr); }

// ---- properties ----

PyObject *get_render_texture(Self *self) { return Py_NewRef(self->render_texture); }
int set_render_texture(Self *self, PyObject *value) {
    return owner::assign(self, value, self->loaded, owner::How::Written);
}

PyObject *get_size(Self *self) { return Py_NewRef(self->size); }
int set_size(Self *self, PyObject *value) {
    if (value != Py_None && !PyObject_TypeCheck(value, I.QbVector2)) {
        qbrt::raise_cannot_convert(value, I.QbVector2);
        return -1;
    }
    qbrt::set_field(self->size, value);
    return 0;
}

PyObject *get_loaded(Self *self) { return PyBool_FromLong(self->loaded); }
int set_loaded(Self *self, PyObject *value) {
    int truth = qbrt::as_truth(value);
    return truth < 0 ? -1 : owner::assign(self, self->render_texture, truth, owner::How::Written);
}

// ---- construction ----

int init_body(Self *self, QbVector2Object *size) { return load(self, qbrt::as_object(size)); }

PyObject *new_body(QbVector2Object *size) {
    qbrt::Ref obj = qbrt::Ref::steal(alloc_object());
    if (!obj || load(qbrt::as<Self>(obj.get()), qbrt::as_object(size)) < 0) return nullptr;
    return obj.release();
}

// A half-built object dropped on failure holds the argument but is not loaded
// yet, so the caller's target is not unloaded.
PyObject *from_rl_render_texture_body(PyObject *rt) {
    qbrt::Ref obj = qbrt::Ref::steal(alloc_object());
    if (!obj) return nullptr;
    Self *s = qbrt::as<Self>(obj.get());
    if (owner::assign(s, rt, 0, owner::How::Wrapped) < 0) return nullptr;
    double side[2];
    if (const char *rec = target_record(rt)) {
        // the binding's own record: what its attribute reads give, read where it sits
        const qb_raylib::Texture2D &tex = qb_raylib::target_texture(rec);
        side[0] = tex.width;
        side[1] = tex.height;
    } else {
        PyObject *names[2] = {K.str_width, K.str_height};
        for (int i = 0; i < 2; ++i) {
            // `texture` is read again for the height, as it is for the width
            qbrt::Ref texture = qbrt::Ref::steal(qb_raylib::record_attr(rt, K.str_texture));
            if (!texture) return nullptr;
            qbrt::Ref value = qbrt::Ref::steal(qb_raylib::record_attr(texture.get(), names[i]));
            if (!value) return nullptr;
            side[i] = qbrt::as_double(value.get());
            if (qbrt::double_failed(side[i])) return nullptr;
        }
    }
    if (!qbrt::adopt_field(s->size, I.QbVector2_vtab->new_(side[0], side[1]))) return nullptr;
    if (owner::assign(s, rt, 1, owner::How::Wrapped) < 0) return nullptr;
    return obj.release();
}

PyObject *c_get_texture_body(Self *self) { return attr_of(self->render_texture, K.str_texture); }

// ---- with block ----

PyObject *enter_body(Self *self) {
    if (!loaded_check(self) || !begin_target(self)) return nullptr;
    return Py_NewRef(qbrt::as_object(self));
}

int exit_body(Self *, PyObject *, PyObject *, PyObject *) {
    end_texture_mode();
    return failed() ? -1 : 0;
}

// ---- kill (slot 8) ----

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

}  // namespace qb_render_tex
