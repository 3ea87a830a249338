// What the sibling stand-ins (QbVector2, QbRect, QbShader) share: the class
// and its native method table, allocation, the checks native callers get,
// number fields as properties, overridable slots, pickling, comparison and the
// module start; and, for the two whose record is a row of numbers, their
// construction and arithmetic. Each stand-in is its own shared object whose
// members are declarations (qbrt/operation.hpp).
#pragma once
#include <Python.h>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <type_traits>
#include "qb_siblings.hpp"
#include "qbrt/property.hpp"
#include "qbrt/qbrt.hpp"

namespace qb_standin {

using qbrt::param;
using qbrt::ReturnsObject;
inline constexpr auto native = qbrt::OpKind::native, cpdef = qbrt::OpKind::cpdef, def = qbrt::OpKind::def;

// What a stand-in's class is made of.
template <class VTable>
struct Spec {
    const char *name;  // dotted
    const char *doc;   // its signature line only
    initproc init;
    reprfunc repr;
    richcmpfunc richcompare;
    PyGetSetDef *getset;
    VTable table;
    std::span<const qbrt::FunctionDef> methods;  // in installation order
};

// A field as Python reads it: a number, or an address as a number.
inline PyObject *to_number(double v) { return PyFloat_FromDouble(v); }
inline PyObject *to_number(unsigned int v) { return PyLong_FromUnsignedLong(v); }
template <class T>
inline PyObject *to_number(T *address) {
    return PyLong_FromSize_t(reinterpret_cast<uintptr_t>(address));
}

template <class Obj, class VTable>
struct Standin {
    static inline PyTypeObject type = {PyVarObject_HEAD_INIT(nullptr, 0)};
    static inline VTable vtable{};

    static PyTypeObject *type_of() { return &type; }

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

    // Native callers may hand in None, a stray object or null where an instance is typed.
    static bool is_instance(Obj *o) { return o && PyObject_TypeCheck(qbrt::as_object(o), &type); }
    static bool check(Obj *o, const char *what) {
        if (QB_LIKELY(is_instance(o))) return true;
        const char *dot = std::strrchr(type.tp_name, '.');
        PyErr_Format(PyExc_TypeError, "%s must be %s, not %.200s", what, dot ? dot + 1 : type.tp_name,
                     o ? Py_TYPE(qbrt::as_object(o))->tp_name : "NULL");
        return false;
    }

    // ---- number fields: properties over the members the member pointers
    // `Path` reach (through nested records too) ----

    template <auto... Path>
    static auto &field(Obj *o) {
        return (*o .* ... .* Path);
    }
    template <auto... Path>
    static PyObject *get_number(Obj *o) {
        return to_number(field<Path...>(o));
    }
    // Converted as the parameter kind `Kind` converts; the field changes only then.
    template <class Kind, auto... Path>
    static int set_number(Obj *o, PyObject *value) {
        typename Kind::C v;
        if (!Kind::convert(value, v)) return -1;
        field<Path...>(o) = v;
        return 0;
    }
    template <class Kind, auto... Path>
    static constexpr auto number(const qbrt::Class<Obj> &cls, const char *name) {
        return qbrt::property<get_number<Path...>, set_number<Kind, Path...>>(cls, name);
    }
    // The getset row of number property P: a field cannot be deleted.
    template <const auto &P>
    static constexpr PyGetSetDef number_row() {
        return {P.name, qbrt::getset_row<P>().get, set_or_refuse_delete<P>, nullptr, nullptr};
    }
    template <const auto &P>
    static int set_or_refuse_delete(PyObject *o, PyObject *value, void *closure) {
        if (value) return qbrt::getset_row<P>().set(o, value, closure);
        PyErr_Format(PyExc_TypeError, "cannot delete attribute '%s'", P.name);
        return -1;
    }

    // ---- comparison and pickling ----

    // Equality by value between two instances; no ordering.
    template <bool (*Equal)(Obj *, Obj *)>
    static PyObject *richcompare(PyObject *a, PyObject *b, int op) {
        if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(a, &type) || !PyObject_TypeCheck(b, &type))
            Py_RETURN_NOTIMPLEMENTED;
        bool eq = Equal(qbrt::as<Obj>(a), qbrt::as<Obj>(b));
        return PyBool_FromLong(op == Py_EQ ? eq : !eq);
    }

    // __reduce__: (class, args) and, for a subclass instance carrying
    // attributes, its __dict__; `args` (a new reference, or null) holds the
    // constructor's arguments.
    static PyObject *reduce_with(Obj *self, PyObject *args) {
        qbrt::Ref a = qbrt::Ref::steal(args);
        if (!a) return nullptr;
        PyObject *o = qbrt::as_object(self);
        qbrt::Ref dict;
        if (Py_TYPE(o)->tp_dictoffset) {
            dict = qbrt::Ref::steal(PyObject_GenericGetDict(o, nullptr));
            if (!dict) return nullptr;
            if (PyDict_Check(dict.get()) && PyDict_GET_SIZE(dict.get()) == 0) dict = qbrt::Ref();
        }
        PyObject *cls = qbrt::as_object(Py_TYPE(o));
        return dict ? PyTuple_Pack(3, cls, a.get(), dict.get()) : PyTuple_Pack(2, cls, a.get());
    }

    // ---- the module start ----

    // The constants step: the class made from `spec` once (mutable and
    // compared by value, so not hashable) and made ready with its table.
    static int ready(const Spec<VTable> &spec) {
        if (!type.tp_name) {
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
            type.tp_getset = spec.getset;
        }
        vtable = spec.table;
        if (qbrt::ready_static_type<&type>() < 0) return -1;
        return qbrt::ready_function_type();
    }

    // The rest of the start: the table published, the methods installed, the
    // class bound under the last part of its name.
    static int exec(const qbrt::ModuleCore &core, const Spec<VTable> &spec) {
        if (qbrt::export_vtable(&type, &vtable) < 0 || qbrt::install_functions(core, &type, spec.methods) < 0)
            return -1;
        const char *dot = std::strrchr(type.tp_name, '.');
        return PyDict_SetItemString(core.dict, dot ? dot + 1 : type.tp_name, qbrt::as_object(&type));
    }
};

// A stand-in whose record is a row of numbers of one type (QbVector2: two
// doubles; QbRect: four floats), `Numbers(o)` their addresses in order.
template <class Obj, class VTable, auto Numbers>
struct NumberRow : Standin<Obj, VTable> {
    using Base = Standin<Obj, VTable>;
    using Row = decltype(Numbers(nullptr));
    using T = std::remove_pointer_t<typename Row::value_type>;
    static constexpr size_t N = std::tuple_size_v<Row>;

    // The numbers in order, each converted to T.
    template <class... A>
    static int assign(Obj *self, A... values) {
        static_assert(sizeof...(A) == N);
        Row p = Numbers(self);
        size_t i = 0;
        ((*p[i++] = static_cast<T>(values)), ...);
        return 0;
    }
    template <class... A>
    static PyObject *make(A... values) {
        Obj *o = Base::alloc();
        if (!o) return nullptr;
        assign(o, values...);
        return qbrt::as_object(o);
    }

    // A new instance with the numbers of `o`; `what` names it when refused.
    static PyObject *copy(Obj *o, const char *what) {
        if (!Base::check(o, what)) return nullptr;
        Obj *r = Base::alloc();
        if (!r) return nullptr;
        for (size_t i = 0; i < N; ++i) *Numbers(r)[i] = *Numbers(o)[i];
        return qbrt::as_object(r);
    }

    // ---- element-wise arithmetic: with another instance, one number for
    // every field, or a number for each ----

    static bool valid(Obj *other) { return Base::check(other, "other"); }
    template <class B>
    static bool valid(const B &) {
        return true;
    }
    static T operand(Obj *other, size_t i) { return *Numbers(other)[i]; }
    static T operand(T number, size_t) { return number; }
    static T operand(const std::array<T, N> &numbers, size_t i) { return numbers[i]; }

    template <class Op, class B>
    static void apply(Obj *into, Obj *self, const B &other) {
        for (size_t i = 0; i < N; ++i) *Numbers(into)[i] = Op{}(*Numbers(self)[i], operand(other, i));
    }
    // self op other as a new instance.
    template <class Op, class B>
    static PyObject *fresh(Obj *self, B other) {
        if (!Base::check(self, "self") || !valid(other)) return nullptr;
        Obj *r = Base::alloc();
        if (!r) return nullptr;
        apply<Op>(r, self, other);
        return qbrt::as_object(r);
    }
    // self op= other; the instance itself answers.
    template <class Op, class B>
    static PyObject *in_place(Obj *self, B other) {
        if (!Base::check(self, "self") || !valid(other)) return nullptr;
        apply<Op>(self, self, other);
        return Py_NewRef(qbrt::as_object(self));
    }

    // ---- comparison, repr, pickling ----

    static bool equal(Obj *a, Obj *b) {
        for (size_t i = 0; i < N; ++i)
            if (!(*Numbers(a)[i] == *Numbers(b)[i])) return false;
        return true;
    }

    // "Name(a, b, ...)" with each number as repr() writes a float.
    static PyObject *repr(PyObject *self) {
        qbrt::Ref name = qbrt::Ref::steal(PyType_GetName(Py_TYPE(self)));
        if (!name) return nullptr;
        char text[256] = "";  // a double's repr is at most 24 characters
        size_t used = 0;
        for (size_t i = 0; i < N; ++i) {
            char *s = PyOS_double_to_string(*Numbers(qbrt::as<Obj>(self))[i], 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
            if (!s) return nullptr;
            used += PyOS_snprintf(text + used, sizeof text - used, "%s%s", i ? ", " : "", s);
            PyMem_Free(s);
        }
        return PyUnicode_FromFormat("%U(%s)", name.get(), text);
    }

    // Rebuilt as cls(*numbers).
    static PyObject *reduce(Obj *self) {
        qbrt::Ref args = qbrt::Ref::steal(PyTuple_New(N));
        for (size_t i = 0; args && i < N; ++i) {
            PyObject *v = PyFloat_FromDouble(*Numbers(self)[i]);
            if (v)
                PyTuple_SET_ITEM(args.get(), i, v);
            else
                args = qbrt::Ref();
        }
        return Base::reduce_with(self, args.release());
    }
};

}  // namespace qb_standin
