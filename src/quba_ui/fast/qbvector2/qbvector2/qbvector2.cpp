// QbVector2: a 2D vector of doubles. Stand-in for the package's own class; the
// drawing modules read its record and call slot 0 of its method table.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "qb_standin.hpp"

namespace {

using Vec = QbVector2Object;
using C = qb_standin::Class<Vec, QbVector2VTable>;
constexpr auto check_vec = C::check;
constexpr auto self_ref = C::self_ref;

PyObject *make(double x, double y) {
    Vec *v = C::alloc();
    if (!v) return nullptr;
    v->data = {x, y};
    return qbrt::as_object(v);
}

// A pair of numbers from any two-item sequence.
PyObject *from_pair(PyObject *seq, const char *kind) {
    if (!seq) {
        PyErr_Format(PyExc_TypeError, "expected a %s of two numbers, got NULL", kind);
        return nullptr;
    }
    PyObject *fast = PySequence_Fast(seq, "expected a sequence of two numbers");
    if (!fast) return nullptr;
    PyObject *res = nullptr;
    if (PySequence_Fast_GET_SIZE(fast) != 2) {
        PyErr_Format(PyExc_ValueError, "expected a %s of two numbers, got %zd items", kind,
                     PySequence_Fast_GET_SIZE(fast));
    } else {
        // A list is not copied: both items are held before either converts,
        // since a __float__ may empty the list.
        PyObject *a = Py_NewRef(PySequence_Fast_GET_ITEM(fast, 0));
        PyObject *b = Py_NewRef(PySequence_Fast_GET_ITEM(fast, 1));
        double x = PyFloat_AsDouble(a);
        if (!(x == -1.0 && PyErr_Occurred())) {
            double y = PyFloat_AsDouble(b);
            if (!(y == -1.0 && PyErr_Occurred())) res = make(x, y);
        }
        Py_DECREF(a);
        Py_DECREF(b);
    }
    Py_DECREF(fast);
    return res;
}

// --- method table -----------------------------------------------------------

PyObject *vt_new(double x, double y) { return make(x, y); }
PyObject *vt_cfrom_list(PyObject *list) { return from_pair(list, "list"); }
PyObject *vt_cfrom_ints(int x, int y) { return make(x, y); }
PyObject *vt_cfrom_floats(float x, float y) { return make(x, y); }
PyObject *vt_cfrom_tuple(PyObject *tuple) { return from_pair(tuple, "tuple"); }

PyObject *vt_cfrom_qbvector2(QbVector2Object *other) {
    if (!check_vec(other, "other")) return nullptr;
    return make(other->data.x, other->data.y);
}

PyObject *vt_cfrom_xy(PyObject *x, PyObject *y) {
    if (!x || !y) {
        PyErr_SetString(PyExc_TypeError, "cfrom_xy needs two numbers");
        return nullptr;
    }
    double dx = PyFloat_AsDouble(x);
    if (dx == -1.0 && PyErr_Occurred()) return nullptr;
    double dy = PyFloat_AsDouble(y);
    if (dy == -1.0 && PyErr_Occurred()) return nullptr;
    return make(dx, dy);
}

PyObject *vt_c_get_int_tuple(QbVector2Object *self) {
    if (!check_vec(self, "self")) return nullptr;
    PyObject *x = PyLong_FromDouble(self->data.x);
    if (!x) return nullptr;
    PyObject *y = PyLong_FromDouble(self->data.y);
    if (!y) {
        Py_DECREF(x);
        return nullptr;
    }
    PyObject *t = PyTuple_Pack(2, x, y);
    Py_DECREF(x);
    Py_DECREF(y);
    return t;
}

PyObject *vt_add(QbVector2Object *self, QbVector2Object *other) {
    if (!check_vec(self, "self") || !check_vec(other, "other")) return nullptr;
    return make(self->data.x + other->data.x, self->data.y + other->data.y);
}

PyObject *vt_sub(QbVector2Object *self, QbVector2Object *other) {
    if (!check_vec(self, "self") || !check_vec(other, "other")) return nullptr;
    return make(self->data.x - other->data.x, self->data.y - other->data.y);
}

PyObject *vt_iadd(QbVector2Object *self, QbVector2Object *other) {
    if (!check_vec(self, "self") || !check_vec(other, "other")) return nullptr;
    self->data.x += other->data.x;
    self->data.y += other->data.y;
    return self_ref(self);
}

PyObject *vt_isub(QbVector2Object *self, QbVector2Object *other) {
    if (!check_vec(self, "self") || !check_vec(other, "other")) return nullptr;
    self->data.x -= other->data.x;
    self->data.y -= other->data.y;
    return self_ref(self);
}

PyObject *vt_imul(QbVector2Object *self, double factor) {
    if (!check_vec(self, "self")) return nullptr;
    self->data.x *= factor;
    self->data.y *= factor;
    return self_ref(self);
}

PyObject *vt_sadd_inplace(QbVector2Object *self, double x, double y) {
    if (!check_vec(self, "self")) return nullptr;
    self->data.x += x;
    self->data.y += y;
    return self_ref(self);
}

PyObject *py_copy(PyObject *self, PyObject *);
PyObject *py_sadd(PyObject *self, PyObject *args, PyObject *kwds);

PyObject *vt_copy(QbVector2Object *self, int skip_dispatch) {
    if (!check_vec(self, "self")) return nullptr;
    if (!skip_dispatch) {
        PyObject *m;
        int r = C::find_override(self, "copy", py_copy, &m);
        if (r < 0) return nullptr;
        if (r) {
            PyObject *res = PyObject_CallNoArgs(m);
            Py_DECREF(m);
            return res;
        }
    }
    return make(self->data.x, self->data.y);
}

PyObject *vt_sadd(QbVector2Object *self, double x, double y, int skip_dispatch) {
    if (!check_vec(self, "self")) return nullptr;
    if (!skip_dispatch) {
        PyObject *m;
        int r = C::find_override(self, "sadd", reinterpret_cast<PyCFunction>(py_sadd), &m);
        if (r < 0) return nullptr;
        if (r) {
            PyObject *res = PyObject_CallFunction(m, "dd", x, y);
            Py_DECREF(m);
            return res;
        }
    }
    return make(self->data.x + x, self->data.y + y);
}

// --- Python side --------------------------------------------------------------

int tp_init(PyObject *self, PyObject *args, PyObject *kwds) {
    static const char *kwlist[] = {"x", "y", nullptr};
    double x, y;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "dd:QbVector2", const_cast<char **>(kwlist), &x,
                                     &y))
        return -1;
    qbrt::as<Vec>(self)->data = {x, y};
    return 0;
}

PyObject *tp_repr(PyObject *self) {
    const Vec *v = qbrt::as<Vec>(self);
    const double values[] = {v->data.x, v->data.y};
    return C::repr_numbers(self, values);
}

bool equal(Vec *a, Vec *b) { return a->data.x == b->data.x && a->data.y == b->data.y; }

const char *const field_names[] = {"x", "y"};
double &field(Vec *v, Py_intptr_t i) { return i ? v->data.y : v->data.x; }
constexpr auto get_field = C::get_number<double, field>;
constexpr auto set_field = C::set_number<double, field, field_names>;

PyObject *py_reduce(PyObject *self, PyObject *) {
    return C::reduce(self, [](Vec *v) { return Py_BuildValue("(dd)", v->data.x, v->data.y); });
}

PyObject *py_copy(PyObject *self, PyObject *) {
    return vt_copy(qbrt::as<Vec>(self), 1);
}

PyObject *py_sadd(PyObject *self, PyObject *args, PyObject *kwds) {
    static const char *kwlist[] = {"x", "y", nullptr};
    double x, y;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "dd:sadd", const_cast<char **>(kwlist), &x, &y))
        return nullptr;
    return vt_sadd(qbrt::as<Vec>(self), x, y, 1);
}

PyObject *py_int_tuple(PyObject *self, PyObject *) {
    return vt_c_get_int_tuple(qbrt::as<Vec>(self));
}

PyMethodDef methods[] = {
    {"__reduce__", py_reduce, METH_NOARGS, "__reduce__($self, /)\n--\n\nPickle as (class, (x, y))."},
    {"copy", py_copy, METH_NOARGS, "copy($self, /)\n--\n\nA new QbVector2 with the same x and y."},
    {"sadd", reinterpret_cast<PyCFunction>(py_sadd), METH_VARARGS | METH_KEYWORDS,
     "sadd($self, /, x, y)\n--\n\nA new QbVector2 offset by (x, y)."},
    {"get_int_tuple", py_int_tuple, METH_NOARGS, "get_int_tuple($self, /)\n--\n\n(int(x), int(y))."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getset[] = {
    {"x", get_field, set_field, "x coordinate (float)", nullptr},
    {"y", get_field, set_field, "y coordinate (float)", reinterpret_cast<void *>(1)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyModuleDef moduledef = {
    PyModuleDef_HEAD_INIT, "quba_ui.fast.qbvector2.qbvector2",
    "QbVector2, a 2D vector of doubles with a native method table.", -1, nullptr,
};

}  // namespace

extern "C" PyMODINIT_FUNC PyInit_qbvector2(void) {
    C::vtable = {
        vt_new, vt_cfrom_list, vt_cfrom_ints, vt_cfrom_floats, vt_cfrom_tuple, vt_cfrom_qbvector2,
        vt_cfrom_xy, vt_c_get_int_tuple, vt_add, vt_sub, vt_iadd, vt_isub, vt_imul, vt_sadd_inplace,
        vt_copy, vt_sadd,
    };
    return C::start(&moduledef, {"quba_ui.fast.qbvector2.qbvector2.QbVector2",
                                 "QbVector2(x, y)\n--\n\nA 2D vector of two doubles.", tp_init, tp_repr,
                                 C::richcompare<equal>, methods, getset});
}
