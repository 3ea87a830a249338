// The package's function object: what every Python-visible function and
// method of the modules is. It carries __module__, __qualname__, __globals__,
// __defaults__ and __annotations__ like a Python function, has no docstring,
// binds as a method, and is called through vectorcall straight into a native
// body, without building a bound method.
#pragma once
#include <Python.h>
#include <structmember.h>
#include <cstring>
#include "args.hpp"
#include "errors.hpp"
#include "ref.hpp"
#include "static_type.hpp"

namespace qbrt {

// A native body: `self` is the instance for methods, the module otherwise.
using Impl = PyObject *(*)(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

enum FunctionFlags : int {
    kModuleFunction = 0,
    kMethod = 1,        // self comes first in an unbound call and must be an `owner`
    kStaticMethod = 2,  // no self; the class dict holds it wrapped in staticmethod
};

struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    Impl impl;
    int flags;
    PyTypeObject *owner;  // class of a method (borrowed: the class outlives it)
    PyObject *self;       // the module for module functions
    PyObject *name;
    PyObject *qualname;
    PyObject *module;
    PyObject *globals;
    PyObject *defaults;
    PyObject *annotations;
    PyObject *dict;
    PyObject *weakreflist;
    const Params *params;  // parameter names after self (for __signature__); null: none
};

namespace detail {

QB_COLD inline PyObject *raise_unbound(FunctionObject *f, PyObject *got) {
    if (!got)
        PyErr_Format(PyExc_TypeError, "unbound method %.200S() needs an argument", f->qualname);
    else
        PyErr_Format(PyExc_TypeError, "descriptor '%U' for '%.100s' objects doesn't apply to a '%.100s' object",
                     f->name, f->owner->tp_name, Py_TYPE(got)->tp_name);
    return nullptr;
}

// Module functions and methods get their own entry, chosen when the object is
// made, so a call tests no flags.
inline PyObject *function_vectorcall(PyObject *callable, PyObject *const *args, size_t nargsf,
                                     PyObject *kwnames) {
    auto *f = reinterpret_cast<FunctionObject *>(callable);
    PyObject *r = f->impl(f->self, args, PyVectorcall_NARGS(nargsf), kwnames);
    QB_ASSERT_CONVENTION(!r);
    return r;
}

// An unbound method's call: `self` first and an `owner`, then `impl` with the rest.
template <class I>
[[gnu::always_inline]] inline PyObject *call_method(FunctionObject *f, PyObject *const *args, size_t nargsf,
                                                    PyObject *kwnames, I impl) {
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (QB_UNLIKELY(nargs < 1)) return raise_unbound(f, nullptr);
    PyObject *self = args[0];
    if (QB_UNLIKELY(!PyObject_TypeCheck(self, f->owner))) return raise_unbound(f, self);
    PyObject *r = impl(self, args + 1, nargs - 1, kwnames);
    QB_ASSERT_CONVENTION(!r);
    return r;
}

inline PyObject *method_vectorcall(PyObject *callable, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    auto *f = reinterpret_cast<FunctionObject *>(callable);
    return call_method(f, args, nargsf, kwnames,
                       [f](PyObject *self, PyObject *const *a, Py_ssize_t n, PyObject *kw)
                           __attribute__((always_inline)) { return f->impl(self, a, n, kw); });
}

inline int function_traverse(PyObject *o, visitproc visit, void *arg) {
    auto *f = reinterpret_cast<FunctionObject *>(o);
    Py_VISIT(f->self);
    Py_VISIT(f->module);
    Py_VISIT(f->globals);
    Py_VISIT(f->defaults);
    Py_VISIT(f->annotations);
    Py_VISIT(f->dict);
    return 0;
}

inline int function_clear(PyObject *o) {
    auto *f = reinterpret_cast<FunctionObject *>(o);
    Py_CLEAR(f->self);
    Py_CLEAR(f->module);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->dict);
    return 0;
}

inline void function_dealloc(PyObject *o) {
    auto *f = reinterpret_cast<FunctionObject *>(o);
    PyObject_GC_UnTrack(o);
    if (f->weakreflist) PyObject_ClearWeakRefs(o);
    function_clear(o);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    PyObject_GC_Del(o);
}

inline PyObject *function_descr_get(PyObject *func, PyObject *obj, PyObject *) {
    auto *f = reinterpret_cast<FunctionObject *>(func);
    if ((f->flags & kStaticMethod) || obj == nullptr || obj == Py_None) return Py_NewRef(func);
    return PyMethod_New(func, obj);
}

inline PyObject *function_repr(PyObject *o) {
    return PyUnicode_FromFormat("<function %U at %p>", reinterpret_cast<FunctionObject *>(o)->qualname, o);
}

inline PyObject *get_none(PyObject *, void *) { Py_RETURN_NONE; }

inline int set_str_field(PyObject *&field, PyObject *value, const char *what) {
    if (!value || !PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a string object", what);
        return -1;
    }
    set_field(field, value);
    return 0;
}

inline PyObject *get_name(PyObject *o, void *) { return Py_NewRef(reinterpret_cast<FunctionObject *>(o)->name); }
inline int set_name(PyObject *o, PyObject *v, void *) {
    return set_str_field(reinterpret_cast<FunctionObject *>(o)->name, v, "__name__");
}
inline PyObject *get_qualname(PyObject *o, void *) {
    return Py_NewRef(reinterpret_cast<FunctionObject *>(o)->qualname);
}
inline int set_qualname(PyObject *o, PyObject *v, void *) {
    return set_str_field(reinterpret_cast<FunctionObject *>(o)->qualname, v, "__qualname__");
}
inline PyObject *get_defaults(PyObject *o, void *) {
    PyObject *d = reinterpret_cast<FunctionObject *>(o)->defaults;
    return Py_NewRef(d ? d : Py_None);
}
inline int set_defaults(PyObject *o, PyObject *v, void *) {
    if (v == Py_None) v = nullptr;
    if (v && !PyTuple_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    set_field(reinterpret_cast<FunctionObject *>(o)->defaults, v);
    return 0;
}
inline PyObject *get_annotations(PyObject *o, void *) {
    auto *f = reinterpret_cast<FunctionObject *>(o);
    if (!f->annotations && !(f->annotations = PyDict_New())) return nullptr;
    return Py_NewRef(f->annotations);
}
inline int set_annotations(PyObject *o, PyObject *v, void *) {
    if (v == Py_None) v = nullptr;
    if (v && !PyDict_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    set_field(reinterpret_cast<FunctionObject *>(o)->annotations, v);
    return 0;
}
inline PyObject *get_globals(PyObject *o, void *) {
    return Py_NewRef(reinterpret_cast<FunctionObject *>(o)->globals);
}

// inspect.Signature from the declared parameter names and, as for a Python
// function, the current __defaults__ (the last ones) and __annotations__.
// Made on each read: nothing to keep in step when either is rebound.
QB_COLD inline PyObject *get_signature(PyObject *o, void *) {
    auto *f = reinterpret_cast<FunctionObject *>(o);
    Ref inspect = Ref::steal(PyImport_ImportModule("inspect"));
    if (!inspect) return nullptr;
    Ref parameter = Ref::steal(PyObject_GetAttrString(inspect.get(), "Parameter"));
    Ref signature = Ref::steal(PyObject_GetAttrString(inspect.get(), "Signature"));
    if (!parameter || !signature) return nullptr;
    Ref positional_only = Ref::steal(PyObject_GetAttrString(parameter.get(), "POSITIONAL_ONLY"));
    Ref positional_or_keyword = Ref::steal(PyObject_GetAttrString(parameter.get(), "POSITIONAL_OR_KEYWORD"));
    Ref params = Ref::steal(PyList_New(0));
    if (!positional_only || !positional_or_keyword || !params) return nullptr;
    // held: building a Parameter runs Python code, which may rebind either
    Ref ann = Ref::borrow(f->annotations);
    Ref defaults = Ref::borrow(f->defaults);

    auto add = [&](PyObject *name, PyObject *kind, PyObject *dflt) -> bool {
        Ref kwargs = Ref::steal(PyDict_New());
        if (!kwargs || PyDict_SetItemString(kwargs.get(), "name", name) < 0 ||
            PyDict_SetItemString(kwargs.get(), "kind", kind) < 0)
            return false;
        if (dflt && PyDict_SetItemString(kwargs.get(), "default", dflt) < 0) return false;
        if (ann) {
            PyObject *a = PyDict_GetItemWithError(ann.get(), name);
            if (!a && PyErr_Occurred()) return false;
            if (a && PyDict_SetItemString(kwargs.get(), "annotation", a) < 0) return false;
        }
        Ref empty_args = Ref::steal(PyTuple_New(0));
        if (!empty_args) return false;
        Ref p = Ref::steal(PyObject_Call(parameter.get(), empty_args.get(), kwargs.get()));
        return p && PyList_Append(params.get(), p.get()) == 0;
    };

    if (f->flags & kMethod) {
        Ref self = Ref::steal(PyUnicode_FromString("self"));
        if (!self || !add(self.get(), positional_only.get(), nullptr)) return nullptr;
    }
    const Py_ssize_t n = f->params ? f->params->count : 0;
    const Py_ssize_t ndefaults = defaults ? PyTuple_GET_SIZE(defaults.get()) : 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref name = Ref::steal(PyUnicode_FromString(f->params->names[i]));
        if (!name) return nullptr;
        const Py_ssize_t d = i - (n - ndefaults);
        PyObject *dflt = d >= 0 ? PyTuple_GET_ITEM(defaults.get(), d) : nullptr;
        if (!add(name.get(), positional_or_keyword.get(), dflt)) return nullptr;
    }
    Ref kwargs = Ref::steal(PyDict_New());
    if (!kwargs) return nullptr;
    if (ann) {
        Ref key = Ref::steal(PyUnicode_FromString("return"));
        if (!key) return nullptr;
        PyObject *ret = PyDict_GetItemWithError(ann.get(), key.get());
        if (!ret && PyErr_Occurred()) return nullptr;
        if (ret && PyDict_SetItemString(kwargs.get(), "return_annotation", ret) < 0) return nullptr;
    }
    Ref args = Ref::steal(PyTuple_Pack(1, params.get()));
    if (!args) return nullptr;
    return PyObject_Call(signature.get(), args.get(), kwargs.get());
}

// Pickled by reference: pickle finds the function under its qualified name.
inline PyObject *function_reduce(PyObject *o, PyObject *) {
    return Py_NewRef(reinterpret_cast<FunctionObject *>(o)->qualname);
}

inline PyGetSetDef function_getset[] = {
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__doc__", get_none, nullptr, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_none, nullptr, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__closure__", get_none, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

inline PyMemberDef function_members[] = {
    {"__module__", T_OBJECT, offsetof(FunctionObject, module), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

inline PyMethodDef function_methods[] = {
    {"__reduce__", function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// {"name": "type", ...} from "name:type,name:type".
QB_COLD inline PyObject *parse_annotations(const char *spec) {
    Ref ann = Ref::steal(PyDict_New());
    if (!ann) return nullptr;
    for (const char *p = spec; *p;) {
        const char *colon = std::strchr(p, ':');
        const char *end = std::strchr(p, ',');
        if (!end) end = p + std::strlen(p);
        if (!colon || colon > end) {
            PyErr_Format(PyExc_SystemError, "bad annotation spec '%s'", spec);
            return nullptr;
        }
        Ref key = Ref::steal(PyUnicode_FromStringAndSize(p, colon - p));
        Ref value = Ref::steal(PyUnicode_FromStringAndSize(colon + 1, end - colon - 1));
        if (!key || !value || PyDict_SetItem(ann.get(), key.get(), value.get()) < 0) return nullptr;
        p = *end ? end + 1 : end;
    }
    return ann.release();
}

}  // namespace detail

// One type per extension module (each shared object has its own copy).
inline PyTypeObject function_type = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "quba_function";
    t.tp_basicsize = sizeof(FunctionObject);
    t.tp_dealloc = detail::function_dealloc;
    t.tp_vectorcall_offset = offsetof(FunctionObject, vectorcall);
    t.tp_repr = detail::function_repr;
    t.tp_call = PyVectorcall_Call;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_METHOD_DESCRIPTOR |
                 Py_TPFLAGS_HAVE_VECTORCALL;
    t.tp_traverse = detail::function_traverse;
    t.tp_clear = detail::function_clear;
    t.tp_weaklistoffset = offsetof(FunctionObject, weakreflist);
    t.tp_methods = detail::function_methods;
    t.tp_members = detail::function_members;
    t.tp_getset = detail::function_getset;
    t.tp_descr_get = detail::function_descr_get;
    t.tp_dictoffset = offsetof(FunctionObject, dict);
    return t;
}();

inline int ready_function_type() { return ready_static_type<&function_type>(); }

// A function's default values, made when the function is: a new tuple, or
// null with the error set.
using MakeDefaults = PyObject *(*)();

// One row of a function table: everything a module function, method or static
// method is. The parser of its body reads the same `params`.
struct FunctionDef {
    const char *name;
    Impl impl;
    const Params *params = nullptr;     // parameters after self; null: none
    int flags = kModuleFunction;
    MakeDefaults defaults = nullptr;    // __defaults__, the last parameters'
    const char *annotations = nullptr;  // __annotations__ as "name:type,name:type"
    vectorcallfunc vectorcall = nullptr;  // the call with `impl` inlined; null: the shared entries
};

// A new function object. `qualname_prefix` is "" or "Class."; `globals` is the
// module dict; `self` the module (module functions) or null.
inline PyObject *make_function(const FunctionDef &def, const char *qualname_prefix, PyObject *module_name,
                               PyObject *globals, PyObject *self, PyTypeObject *owner) {
    auto *f = PyObject_GC_New(FunctionObject, &function_type);
    if (!f) return nullptr;
    f->vectorcall = def.vectorcall       ? def.vectorcall
                    : (def.flags & kMethod) ? detail::method_vectorcall
                                            : detail::function_vectorcall;
    f->impl = def.impl;
    f->flags = def.flags;
    f->owner = owner;
    f->self = Py_XNewRef(self);
    f->name = PyUnicode_InternFromString(def.name);
    f->qualname = PyUnicode_FromFormat("%s%s", qualname_prefix, def.name);
    f->module = Py_NewRef(module_name);
    f->globals = Py_NewRef(globals);
    f->defaults = nullptr;
    f->annotations = nullptr;
    f->dict = nullptr;
    f->weakreflist = nullptr;
    f->params = def.params;
    PyObject_GC_Track(f);
    if (!f->name || !f->qualname) {
        Py_DECREF(f);
        return nullptr;
    }
    if (def.defaults && !(f->defaults = def.defaults())) {
        Py_DECREF(f);
        return nullptr;
    }
    if (def.annotations && !(f->annotations = detail::parse_annotations(def.annotations))) {
        Py_DECREF(f);
        return nullptr;
    }
    return reinterpret_cast<PyObject *>(f);
}

inline bool is_function(PyObject *o) { return Py_IS_TYPE(o, &function_type); }

// True when `value` is the function object with body `impl`, bare or bound:
// the override check's "not overridden" answer.
inline bool is_same_function(PyObject *value, Impl impl) {
    if (PyMethod_Check(value)) value = PyMethod_GET_FUNCTION(value);
    return is_function(value) && reinterpret_cast<FunctionObject *>(value)->impl == impl;
}

}  // namespace qbrt
