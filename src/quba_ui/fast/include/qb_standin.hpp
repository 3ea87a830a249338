// What the sibling stand-ins (QbVector2, QbRect, QbShader) share: the class
// and its native method table, allocation, the checks native callers get, the
// override check, number fields, pickling, comparison and the module start.
// Each stand-in is its own shared object with one Class of its own.
#pragma once
#include <Python.h>
#include <cstring>
#include "qb_siblings.hpp"
#include "qbrt/module.hpp"
#include "qbrt/object.hpp"
#include "qbrt/ref.hpp"

namespace qb_standin {

template <class Obj, class VTable>
struct Class {
    static inline PyTypeObject type = {PyVarObject_HEAD_INIT(nullptr, 0)};
    static inline VTable vtable{};

    // A new instance of the class itself, fields zeroed, the table set.
    static Obj *alloc() {
        auto *o = qbrt::as<Obj>(type.tp_alloc(&type, 0));
        if (o) o->vtab = &vtable;
        return o;
    }

    static PyObject *tp_new(PyTypeObject *t, PyObject *, PyObject *) {
        PyObject *o = t->tp_alloc(t, 0);
        if (o) qbrt::as<Obj>(o)->vtab = &vtable;
        return o;
    }

    static void tp_dealloc(PyObject *self) { Py_TYPE(self)->tp_free(self); }

    // Native callers may hand in None (or a stray object) where an instance is typed.
    static bool check(Obj *o, const char *what) {
        if (o && PyObject_TypeCheck(qbrt::as_object(o), &type)) return true;
        const char *dot = strrchr(type.tp_name, '.');
        PyErr_Format(PyExc_TypeError, "%s must be %s, not %.200s", what, dot ? dot + 1 : type.tp_name,
                     o ? Py_TYPE(qbrt::as_object(o))->tp_name : "NULL");
        return false;
    }

    static PyObject *self_ref(Obj *self) { return Py_NewRef(qbrt::as_object(self)); }

    // Overridable slots: with flag 0 a Python subclass's method of the same
    // name wins. 1 with *out set to the bound override, 0 when the native
    // entry applies, -1 on error.
    static int find_override(Obj *self, const char *name, PyCFunction native, PyObject **out) {
        *out = nullptr;
        if (Py_IS_TYPE(qbrt::as_object(self), &type)) return 0;
        return qbrt::find_override(qbrt::as_object(self), name, native, out);
    }

    // Number fields: closure i is field i, `names` their attribute names.
    template <class T, T &(*Field)(Obj *, Py_intptr_t)>
    static PyObject *get_number(PyObject *self, void *closure) {
        return PyFloat_FromDouble(Field(qbrt::as<Obj>(self), reinterpret_cast<Py_intptr_t>(closure)));
    }

    template <class T, T &(*Field)(Obj *, Py_intptr_t), const char *const *Names>
    static int set_number(PyObject *self, PyObject *value, void *closure) {
        auto i = reinterpret_cast<Py_intptr_t>(closure);
        if (!value) {
            PyErr_Format(PyExc_TypeError, "cannot delete attribute '%s'", Names[i]);
            return -1;
        }
        double d = PyFloat_AsDouble(value);
        if (d == -1.0 && PyErr_Occurred()) return -1;
        Field(qbrt::as<Obj>(self), i) = static_cast<T>(d);
        return 0;
    }

    // "Name(a, b, ...)" with each number as repr() writes a float.
    template <int N>
    static PyObject *repr_numbers(PyObject *self, const double (&values)[N]) {
        static_assert(N <= 8);
        PyObject *name = PyType_GetName(Py_TYPE(self));
        if (!name) return nullptr;
        char text[256] = "";  // a double's repr is at most 24 characters
        size_t used = 0;
        bool ok = true;
        for (int i = 0; i < N && ok; ++i) {
            char *s = PyOS_double_to_string(values[i], 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
            ok = s != nullptr;
            if (ok) used += PyOS_snprintf(text + used, sizeof text - used, "%s%s", i ? ", " : "", s);
            PyMem_Free(s);
        }
        PyObject *res = ok ? PyUnicode_FromFormat("%U(%s)", name, text) : nullptr;
        Py_DECREF(name);
        return res;
    }

    // Equality by value between two instances; no ordering.
    template <bool (*Equal)(Obj *, Obj *)>
    static PyObject *richcompare(PyObject *a, PyObject *b, int op) {
        if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(a, &type) || !PyObject_TypeCheck(b, &type))
            Py_RETURN_NOTIMPLEMENTED;
        bool eq = Equal(qbrt::as<Obj>(a), qbrt::as<Obj>(b));
        return PyBool_FromLong(op == Py_EQ ? eq : !eq);
    }

    // (class, args) and, for subclass instances carrying attributes, their
    // __dict__; `make_args` gives the constructor's arguments as a tuple.
    template <class MakeArgs>
    static PyObject *reduce(PyObject *self, MakeArgs make_args) {
        qbrt::Ref dict;
        if (Py_TYPE(self)->tp_dictoffset) {
            dict = qbrt::Ref::steal(PyObject_GenericGetDict(self, nullptr));
            if (!dict) return nullptr;
            if (PyDict_Check(dict.get()) && PyDict_GET_SIZE(dict.get()) == 0) dict = qbrt::Ref();
        }
        qbrt::Ref args = qbrt::Ref::steal(make_args(qbrt::as<Obj>(self)));
        if (!args) return nullptr;
        PyObject *cls = qbrt::as_object(Py_TYPE(self));
        return dict ? PyTuple_Pack(3, cls, args.get(), dict.get()) : PyTuple_Pack(2, cls, args.get());
    }

    struct Spec {
        const char *name;  // dotted
        const char *doc;   // a signature line, then the text
        initproc init;
        reprfunc repr;
        richcmpfunc richcompare;
        PyMethodDef *methods;
        PyGetSetDef *getset;
    };

    // The module's start: the class made from `spec` (mutable and compared by
    // value, so not hashable), its method table published, the module made.
    static PyObject *start(PyModuleDef *def, const Spec &spec) {
        type.tp_name = spec.name;
        type.tp_basicsize = sizeof(Obj);
        type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
        type.tp_doc = spec.doc;
        type.tp_new = tp_new;
        type.tp_init = spec.init;
        type.tp_dealloc = tp_dealloc;
        type.tp_repr = spec.repr;
        type.tp_richcompare = spec.richcompare;
        type.tp_hash = PyObject_HashNotImplemented;
        type.tp_methods = spec.methods;
        type.tp_getset = spec.getset;
        return qbrt::class_module(def, &type, &vtable);
    }
};

}  // namespace qb_standin
