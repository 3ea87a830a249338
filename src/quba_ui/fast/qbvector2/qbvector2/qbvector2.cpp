// QbVector2: a 2D vector of doubles. Stand-in for the package's own class; the
// drawing modules read its record and call slot 0 of its method table.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "qb_siblings.hpp"
#include "qbrt/module.hpp"

namespace {

PyTypeObject QbVector2Type = {PyVarObject_HEAD_INIT(nullptr, 0)};
QbVector2VTable vtable;

PyObject *make(double x, double y) {
    auto *v = reinterpret_cast<QbVector2Object *>(QbVector2Type.tp_alloc(&QbVector2Type, 0));
    if (!v) return nullptr;
    v->vtab = &vtable;
    v->data = {x, y};
    return reinterpret_cast<PyObject *>(v);
}

// Native callers may hand in None (or a stray object) where a QbVector2 is typed.
bool check_vec(QbVector2Object *o, const char *what) {
    if (o && PyObject_TypeCheck(reinterpret_cast<PyObject *>(o), &QbVector2Type)) return true;
    PyErr_Format(PyExc_TypeError, "%s must be QbVector2, not %.200s", what,
                 o ? Py_TYPE(reinterpret_cast<PyObject *>(o))->tp_name : "NULL");
    return false;
}

PyObject *self_ref(QbVector2Object *self) {
    Py_INCREF(self);
    return reinterpret_cast<PyObject *>(self);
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

// Overridable slots: with flag 0 a Python subclass's method of the same name wins.
// Returns 1 with *out set to the bound override, 0 when the native entry applies.
int find_override(QbVector2Object *self, const char *name, PyCFunction native, PyObject **out) {
    *out = nullptr;
    if (Py_IS_TYPE(reinterpret_cast<PyObject *>(self), &QbVector2Type)) return 0;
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
        int r = find_override(self, "copy", py_copy, &m);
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
        int r = find_override(self, "sadd", reinterpret_cast<PyCFunction>(py_sadd), &m);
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

PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
    PyObject *o = type->tp_alloc(type, 0);
    if (o) reinterpret_cast<QbVector2Object *>(o)->vtab = &vtable;
    return o;
}

int tp_init(PyObject *self, PyObject *args, PyObject *kwds) {
    static const char *kwlist[] = {"x", "y", nullptr};
    double x, y;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "dd:QbVector2", const_cast<char **>(kwlist), &x,
                                     &y))
        return -1;
    reinterpret_cast<QbVector2Object *>(self)->data = {x, y};
    return 0;
}

void tp_dealloc(PyObject *self) { Py_TYPE(self)->tp_free(self); }

PyObject *tp_repr(PyObject *self) {
    auto *v = reinterpret_cast<QbVector2Object *>(self);
    PyObject *name = PyType_GetName(Py_TYPE(self));
    if (!name) return nullptr;
    PyObject *res = nullptr;
    char *x = PyOS_double_to_string(v->data.x, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
    char *y = x ? PyOS_double_to_string(v->data.y, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr) : nullptr;
    if (x && y) res = PyUnicode_FromFormat("%U(%s, %s)", name, x, y);
    PyMem_Free(x);
    PyMem_Free(y);
    Py_DECREF(name);
    return res;
}

PyObject *tp_richcompare(PyObject *a, PyObject *b, int op) {
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(a, &QbVector2Type) ||
        !PyObject_TypeCheck(b, &QbVector2Type))
        Py_RETURN_NOTIMPLEMENTED;
    auto *va = reinterpret_cast<QbVector2Object *>(a);
    auto *vb = reinterpret_cast<QbVector2Object *>(b);
    bool eq = va->data.x == vb->data.x && va->data.y == vb->data.y;
    return PyBool_FromLong(op == Py_EQ ? eq : !eq);
}

PyObject *get_field(PyObject *self, void *closure) {
    auto *v = reinterpret_cast<QbVector2Object *>(self);
    return PyFloat_FromDouble(closure ? v->data.y : v->data.x);
}

int set_field(PyObject *self, PyObject *value, void *closure) {
    if (!value) {
        PyErr_Format(PyExc_TypeError, "cannot delete attribute '%s'", closure ? "y" : "x");
        return -1;
    }
    double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) return -1;
    auto *v = reinterpret_cast<QbVector2Object *>(self);
    (closure ? v->data.y : v->data.x) = d;
    return 0;
}

// (class, args) and, for subclass instances carrying attributes, their __dict__.
PyObject *py_reduce(PyObject *self, PyObject *) {
    auto *v = reinterpret_cast<QbVector2Object *>(self);
    PyObject *dict = nullptr;
    if (Py_TYPE(self)->tp_dictoffset) {
        dict = PyObject_GenericGetDict(self, nullptr);
        if (!dict) return nullptr;
        if (PyDict_Check(dict) && PyDict_GET_SIZE(dict) == 0) Py_CLEAR(dict);
    }
    PyObject *res = dict ? Py_BuildValue("O(dd)N", Py_TYPE(self), v->data.x, v->data.y, dict)
                         : Py_BuildValue("O(dd)", Py_TYPE(self), v->data.x, v->data.y);
    return res;
}

PyObject *py_copy(PyObject *self, PyObject *) {
    return vt_copy(reinterpret_cast<QbVector2Object *>(self), 1);
}

PyObject *py_sadd(PyObject *self, PyObject *args, PyObject *kwds) {
    static const char *kwlist[] = {"x", "y", nullptr};
    double x, y;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "dd:sadd", const_cast<char **>(kwlist), &x, &y))
        return nullptr;
    return vt_sadd(reinterpret_cast<QbVector2Object *>(self), x, y, 1);
}

PyObject *py_int_tuple(PyObject *self, PyObject *) {
    return vt_c_get_int_tuple(reinterpret_cast<QbVector2Object *>(self));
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
    vtable = {
        vt_new, vt_cfrom_list, vt_cfrom_ints, vt_cfrom_floats, vt_cfrom_tuple, vt_cfrom_qbvector2,
        vt_cfrom_xy, vt_c_get_int_tuple, vt_add, vt_sub, vt_iadd, vt_isub, vt_imul, vt_sadd_inplace,
        vt_copy, vt_sadd,
    };
    QbVector2Type.tp_name = "quba_ui.fast.qbvector2.qbvector2.QbVector2";
    QbVector2Type.tp_basicsize = sizeof(QbVector2Object);
    QbVector2Type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    QbVector2Type.tp_doc = "QbVector2(x, y)\n--\n\nA 2D vector of two doubles.";
    QbVector2Type.tp_new = tp_new;
    QbVector2Type.tp_init = tp_init;
    QbVector2Type.tp_dealloc = tp_dealloc;
    QbVector2Type.tp_repr = tp_repr;
    QbVector2Type.tp_richcompare = tp_richcompare;
    // Mutable and compared by value, so not hashable.
    QbVector2Type.tp_hash = PyObject_HashNotImplemented;
    QbVector2Type.tp_methods = methods;
    QbVector2Type.tp_getset = getset;
    return qbrt::class_module(&moduledef, &QbVector2Type, &vtable);
}
