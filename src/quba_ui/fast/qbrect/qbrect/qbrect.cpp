// QbRect: a rectangle (or an RGBA colour) of four 32-bit floats. Stand-in for the
// package's own class; the drawing modules read its record and call slot 0.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>

#include "qb_siblings.hpp"
#include "qbrt/module.hpp"

namespace {

PyTypeObject QbRectType = {PyVarObject_HEAD_INIT(nullptr, 0)};
QbRectVTable vtable;

const char *const field_names[] = {"x", "y", "w", "h"};

float &field(QbRectObject *r, Py_ssize_t i) {
    switch (i) {
        case 0: return r->x;
        case 1: return r->y;
        case 2: return r->w;
        default: return r->h;
    }
}

PyObject *make(float x, float y, float w, float h) {
    auto *r = reinterpret_cast<QbRectObject *>(QbRectType.tp_alloc(&QbRectType, 0));
    if (!r) return nullptr;
    r->vtab = &vtable;
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    return reinterpret_cast<PyObject *>(r);
}

// Native callers may hand in None (or a stray object) where a QbRect is typed.
bool check_rect(QbRectObject *o, const char *what) {
    if (o && PyObject_TypeCheck(reinterpret_cast<PyObject *>(o), &QbRectType)) return true;
    PyErr_Format(PyExc_TypeError, "%s must be QbRect, not %.200s", what,
                 o ? Py_TYPE(reinterpret_cast<PyObject *>(o))->tp_name : "NULL");
    return false;
}

PyObject *self_ref(QbRectObject *self) {
    Py_INCREF(self);
    return reinterpret_cast<PyObject *>(self);
}

// Reads the `x` and `y` attributes of a vector-like object.
bool read_xy(PyObject *o, double *x, double *y) {
    if (!o) {
        PyErr_SetString(PyExc_TypeError, "expected a QbVector2, got NULL");
        return false;
    }
    PyObject *a = PyObject_GetAttrString(o, "x");
    if (!a) return false;
    *x = PyFloat_AsDouble(a);
    Py_DECREF(a);
    if (*x == -1.0 && PyErr_Occurred()) return false;
    a = PyObject_GetAttrString(o, "y");
    if (!a) return false;
    *y = PyFloat_AsDouble(a);
    Py_DECREF(a);
    return !(*y == -1.0 && PyErr_Occurred());
}

// Overridable slots: with flag 0 a Python subclass's method of the same name wins.
// Returns 1 with *out set to the bound override, 0 when the native entry applies.
int find_override(QbRectObject *self, const char *name, PyCFunction native, PyObject **out) {
    *out = nullptr;
    if (Py_IS_TYPE(reinterpret_cast<PyObject *>(self), &QbRectType)) return 0;
    PyObject *m = PyObject_GetAttrString(reinterpret_cast<PyObject *>(self), name);
    if (!m) return -1;
    if (PyCFunction_Check(m) && PyCFunction_GET_FUNCTION(m) == native) {
        Py_DECREF(m);
        return 0;
    }
    *out = m;
    return 1;
}

// --- method table -----------------------------------------------------------

PyObject *vt_new(float x, float y, float w, float h) { return make(x, y, w, h); }

PyObject *vt_add(QbRectObject *a, QbRectObject *b) {
    if (!check_rect(a, "self") || !check_rect(b, "other")) return nullptr;
    return make(a->x + b->x, a->y + b->y, a->w + b->w, a->h + b->h);
}

PyObject *vt_sub(QbRectObject *a, QbRectObject *b) {
    if (!check_rect(a, "self") || !check_rect(b, "other")) return nullptr;
    return make(a->x - b->x, a->y - b->y, a->w - b->w, a->h - b->h);
}

PyObject *vt_mul_scalar(QbRectObject *a, float f) {
    if (!check_rect(a, "self")) return nullptr;
    return make(a->x * f, a->y * f, a->w * f, a->h * f);
}

PyObject *vt_mul_rect(QbRectObject *a, QbRectObject *b) {
    if (!check_rect(a, "self") || !check_rect(b, "other")) return nullptr;
    return make(a->x * b->x, a->y * b->y, a->w * b->w, a->h * b->h);
}

PyObject *vt_iadd(QbRectObject *a, QbRectObject *b) {
    if (!check_rect(a, "self") || !check_rect(b, "other")) return nullptr;
    for (int i = 0; i < 4; ++i) field(a, i) += field(b, i);
    return self_ref(a);
}

PyObject *vt_isub(QbRectObject *a, QbRectObject *b) {
    if (!check_rect(a, "self") || !check_rect(b, "other")) return nullptr;
    for (int i = 0; i < 4; ++i) field(a, i) -= field(b, i);
    return self_ref(a);
}

PyObject *vt_imul(QbRectObject *a, float f) {
    if (!check_rect(a, "self")) return nullptr;
    for (int i = 0; i < 4; ++i) field(a, i) *= f;
    return self_ref(a);
}

PyObject *py_union(PyObject *self, PyObject *args, PyObject *kwds);
PyObject *py_collide_rect(PyObject *self, PyObject *args, PyObject *kwds);

// The smallest rectangle holding both.
PyObject *vt_union(QbRectObject *a, QbRectObject *b, int skip_dispatch) {
    if (!check_rect(a, "self")) return nullptr;
    if (!skip_dispatch) {
        PyObject *m;
        int r = find_override(a, "union", reinterpret_cast<PyCFunction>(py_union), &m);
        if (r < 0) return nullptr;
        if (r) {
            PyObject *res = PyObject_CallOneArg(m, b ? reinterpret_cast<PyObject *>(b) : Py_None);
            Py_DECREF(m);
            return res;
        }
    }
    if (!check_rect(b, "other")) return nullptr;
    float x = std::min(a->x, b->x), y = std::min(a->y, b->y);
    float r = std::max(a->x + a->w, b->x + b->w), btm = std::max(a->y + a->h, b->y + b->h);
    return make(x, y, r - x, btm - y);
}

PyObject *vt_from_qbvector(QbVector2Object *pos, QbVector2Object *size) {
    double x, y, w, h;
    if (!read_xy(reinterpret_cast<PyObject *>(pos), &x, &y) ||
        !read_xy(reinterpret_cast<PyObject *>(size), &w, &h))
        return nullptr;
    return make(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                static_cast<float>(h));
}

PyObject *vt_from_qb_vector_t(qb_vector2_t pos, qb_vector2_t size) {
    return make(static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(size.x),
                static_cast<float>(size.y));
}

// Overlap of the interiors; rectangles that only touch do not collide.
int vt_collide_rect(QbRectObject *a, QbRectObject *b, int skip_dispatch) {
    if (!check_rect(a, "self")) return -1;
    if (!skip_dispatch) {
        PyObject *m;
        int r = find_override(a, "collide_rect", reinterpret_cast<PyCFunction>(py_collide_rect), &m);
        if (r < 0) return -1;
        if (r) {
            PyObject *res = PyObject_CallOneArg(m, b ? reinterpret_cast<PyObject *>(b) : Py_None);
            Py_DECREF(m);
            if (!res) return -1;
            int t = PyObject_IsTrue(res);
            Py_DECREF(res);
            return t;
        }
    }
    if (!check_rect(b, "other")) return -1;
    return a->x < b->x + b->w && b->x < a->x + a->w && a->y < b->y + b->h && b->y < a->y + a->h;
}

// --- Python side --------------------------------------------------------------

PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
    PyObject *o = type->tp_alloc(type, 0);
    if (o) reinterpret_cast<QbRectObject *>(o)->vtab = &vtable;
    return o;
}

int tp_init(PyObject *self, PyObject *args, PyObject *kwds) {
    static const char *kwlist[] = {"x", "y", "w", "h", nullptr};
    float v[4];
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "ffff:QbRect", const_cast<char **>(kwlist), &v[0],
                                     &v[1], &v[2], &v[3]))
        return -1;
    auto *r = reinterpret_cast<QbRectObject *>(self);
    for (int i = 0; i < 4; ++i) field(r, i) = v[i];
    return 0;
}

void tp_dealloc(PyObject *self) { Py_TYPE(self)->tp_free(self); }

PyObject *tp_repr(PyObject *self) {
    auto *r = reinterpret_cast<QbRectObject *>(self);
    PyObject *name = PyType_GetName(Py_TYPE(self));
    if (!name) return nullptr;
    char *s[4] = {};
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i)
        ok = (s[i] = PyOS_double_to_string(field(r, i), 'r', 0, Py_DTSF_ADD_DOT_0, nullptr)) != nullptr;
    PyObject *res = ok ? PyUnicode_FromFormat("%U(%s, %s, %s, %s)", name, s[0], s[1], s[2], s[3])
                       : nullptr;
    for (char *p : s) PyMem_Free(p);
    Py_DECREF(name);
    return res;
}

PyObject *tp_richcompare(PyObject *a, PyObject *b, int op) {
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(a, &QbRectType) ||
        !PyObject_TypeCheck(b, &QbRectType))
        Py_RETURN_NOTIMPLEMENTED;
    auto *ra = reinterpret_cast<QbRectObject *>(a);
    auto *rb = reinterpret_cast<QbRectObject *>(b);
    bool eq = ra->x == rb->x && ra->y == rb->y && ra->w == rb->w && ra->h == rb->h;
    return PyBool_FromLong(op == Py_EQ ? eq : !eq);
}

PyObject *get_field(PyObject *self, void *closure) {
    return PyFloat_FromDouble(
        field(reinterpret_cast<QbRectObject *>(self), reinterpret_cast<Py_intptr_t>(closure)));
}

int set_field(PyObject *self, PyObject *value, void *closure) {
    auto i = reinterpret_cast<Py_intptr_t>(closure);
    if (!value) {
        PyErr_Format(PyExc_TypeError, "cannot delete attribute '%s'", field_names[i]);
        return -1;
    }
    double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) return -1;
    field(reinterpret_cast<QbRectObject *>(self), i) = static_cast<float>(d);
    return 0;
}

// (class, args) and, for subclass instances carrying attributes, their __dict__.
PyObject *py_reduce(PyObject *self, PyObject *) {
    auto *r = reinterpret_cast<QbRectObject *>(self);
    PyObject *dict = nullptr;
    if (Py_TYPE(self)->tp_dictoffset) {
        dict = PyObject_GenericGetDict(self, nullptr);
        if (!dict) return nullptr;
        if (PyDict_Check(dict) && PyDict_GET_SIZE(dict) == 0) Py_CLEAR(dict);
    }
    double x = r->x, y = r->y, w = r->w, h = r->h;
    return dict ? Py_BuildValue("O(dddd)N", Py_TYPE(self), x, y, w, h, dict)
                : Py_BuildValue("O(dddd)", Py_TYPE(self), x, y, w, h);
}

PyObject *parse_other(PyObject *args, PyObject *kwds, const char *fmt) {
    static const char *kwlist[] = {"other", nullptr};
    PyObject *other;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, fmt, const_cast<char **>(kwlist), &QbRectType,
                                     &other))
        return nullptr;
    return other;
}

PyObject *py_union(PyObject *self, PyObject *args, PyObject *kwds) {
    PyObject *other = parse_other(args, kwds, "O!:union");
    if (!other) return nullptr;
    return vt_union(reinterpret_cast<QbRectObject *>(self),
                    reinterpret_cast<QbRectObject *>(other), 1);
}

PyObject *py_collide_rect(PyObject *self, PyObject *args, PyObject *kwds) {
    PyObject *other = parse_other(args, kwds, "O!:collide_rect");
    if (!other) return nullptr;
    int r = vt_collide_rect(reinterpret_cast<QbRectObject *>(self),
                            reinterpret_cast<QbRectObject *>(other), 1);
    if (r < 0) return nullptr;
    return PyBool_FromLong(r);
}

PyMethodDef methods[] = {
    {"__reduce__", py_reduce, METH_NOARGS, "__reduce__($self, /)\n--\n\nPickle as (class, (x, y, w, h))."},
    {"union", reinterpret_cast<PyCFunction>(py_union), METH_VARARGS | METH_KEYWORDS,
     "union($self, /, other)\n--\n\nThe smallest QbRect holding this one and other."},
    {"collide_rect", reinterpret_cast<PyCFunction>(py_collide_rect), METH_VARARGS | METH_KEYWORDS,
     "collide_rect($self, /, other)\n--\n\nTrue if the two rectangles overlap (touching edges do not)."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getset[] = {
    {"x", get_field, set_field, "left (32-bit float); red as a colour", reinterpret_cast<void *>(0)},
    {"y", get_field, set_field, "top (32-bit float); green as a colour", reinterpret_cast<void *>(1)},
    {"w", get_field, set_field, "width (32-bit float); blue as a colour", reinterpret_cast<void *>(2)},
    {"h", get_field, set_field, "height (32-bit float); alpha as a colour",
     reinterpret_cast<void *>(3)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyModuleDef moduledef = {
    PyModuleDef_HEAD_INIT, "quba_ui.fast.qbrect.qbrect",
    "QbRect, four 32-bit floats with a native method table.", -1, nullptr,
};

}  // namespace

extern "C" PyMODINIT_FUNC PyInit_qbrect(void) {
    vtable = {
        vt_new, vt_add, vt_sub, vt_mul_scalar, vt_mul_rect, vt_iadd, vt_isub, vt_imul, vt_union,
        vt_from_qbvector, vt_from_qb_vector_t, vt_collide_rect,
    };
    QbRectType.tp_name = "quba_ui.fast.qbrect.qbrect.QbRect";
    QbRectType.tp_basicsize = sizeof(QbRectObject);
    QbRectType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    QbRectType.tp_doc = "QbRect(x, y, w, h)\n--\n\nA rectangle, or an RGBA colour, of four 32-bit floats.";
    QbRectType.tp_new = tp_new;
    QbRectType.tp_init = tp_init;
    QbRectType.tp_dealloc = tp_dealloc;
    QbRectType.tp_repr = tp_repr;
    QbRectType.tp_richcompare = tp_richcompare;
    // Mutable and compared by value, so not hashable.
    QbRectType.tp_hash = PyObject_HashNotImplemented;
    QbRectType.tp_methods = methods;
    QbRectType.tp_getset = getset;
    return qbrt::class_module(&moduledef, &QbRectType, &vtable);
}
