// QbRect: a rectangle (or an RGBA colour) of four 32-bit floats. Stand-in for the
// package's own class; the drawing modules read its record and call slot 0.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>

#include "qb_standin.hpp"

namespace {

using Rect = QbRectObject;
using C = qb_standin::Class<Rect, QbRectVTable>;
constexpr auto check_rect = C::check;
constexpr auto self_ref = C::self_ref;

const char *const field_names[] = {"x", "y", "w", "h"};

float &field(Rect *r, Py_intptr_t i) {
    switch (i) {
        case 0: return r->x;
        case 1: return r->y;
        case 2: return r->w;
        default: return r->h;
    }
}

PyObject *make(float x, float y, float w, float h) {
    Rect *r = C::alloc();
    if (!r) return nullptr;
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    return qbrt::as_object(r);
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
        int r = C::find_override(a, "union", reinterpret_cast<PyCFunction>(py_union), &m);
        if (r < 0) return nullptr;
        if (r) {
            PyObject *res = PyObject_CallOneArg(m, b ? qbrt::as_object(b) : Py_None);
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
    if (!read_xy(qbrt::as_object(pos), &x, &y) ||
        !read_xy(qbrt::as_object(size), &w, &h))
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
        int r = C::find_override(a, "collide_rect", reinterpret_cast<PyCFunction>(py_collide_rect), &m);
        if (r < 0) return -1;
        if (r) {
            PyObject *res = PyObject_CallOneArg(m, b ? qbrt::as_object(b) : Py_None);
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

int tp_init(PyObject *self, PyObject *args, PyObject *kwds) {
    static const char *kwlist[] = {"x", "y", "w", "h", nullptr};
    float v[4];
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "ffff:QbRect", const_cast<char **>(kwlist), &v[0],
                                     &v[1], &v[2], &v[3]))
        return -1;
    auto *r = qbrt::as<Rect>(self);
    for (int i = 0; i < 4; ++i) field(r, i) = v[i];
    return 0;
}

PyObject *tp_repr(PyObject *self) {
    const Rect *r = qbrt::as<Rect>(self);
    const double values[] = {r->x, r->y, r->w, r->h};
    return C::repr_numbers(self, values);
}

bool equal(Rect *a, Rect *b) { return a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h; }

constexpr auto get_field = C::get_number<float, field>;
constexpr auto set_field = C::set_number<float, field, field_names>;

PyObject *py_reduce(PyObject *self, PyObject *) {
    return C::reduce(self, [](Rect *r) {
        double x = r->x, y = r->y, w = r->w, h = r->h;
        return Py_BuildValue("(dddd)", x, y, w, h);
    });
}

PyObject *parse_other(PyObject *args, PyObject *kwds, const char *fmt) {
    static const char *kwlist[] = {"other", nullptr};
    PyObject *other;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, fmt, const_cast<char **>(kwlist), &C::type,
                                     &other))
        return nullptr;
    return other;
}

PyObject *py_union(PyObject *self, PyObject *args, PyObject *kwds) {
    PyObject *other = parse_other(args, kwds, "O!:union");
    if (!other) return nullptr;
    return vt_union(qbrt::as<Rect>(self),
                    qbrt::as<Rect>(other), 1);
}

PyObject *py_collide_rect(PyObject *self, PyObject *args, PyObject *kwds) {
    PyObject *other = parse_other(args, kwds, "O!:collide_rect");
    if (!other) return nullptr;
    int r = vt_collide_rect(qbrt::as<Rect>(self),
                            qbrt::as<Rect>(other), 1);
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
    C::vtable = {
        vt_new, vt_add, vt_sub, vt_mul_scalar, vt_mul_rect, vt_iadd, vt_isub, vt_imul, vt_union,
        vt_from_qbvector, vt_from_qb_vector_t, vt_collide_rect,
    };
    return C::start(&moduledef, {"quba_ui.fast.qbrect.qbrect.QbRect",
                                 "QbRect(x, y, w, h)\n--\n\nA rectangle, or an RGBA colour, of four 32-bit floats.",
                                 tp_init, tp_repr, C::richcompare<equal>, methods, getset});
}
