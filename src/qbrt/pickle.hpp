// The pickle protocol of the native classes: a reduce operation, a state
// operation and a module-level unpickle function guarded by a layout checksum.
// Parameterised by the class's persisted fields (in state order) and checksums.
#pragma once
#include <Python.h>
#include <cstdint>
#include "convert.hpp"
#include "errors.hpp"
#include "globals.hpp"
#include "ref.hpp"

namespace qbrt {

enum class FieldKind {
    ExactDict,  // a dict or None ("Expected dict, got ...")
    OfClass,    // an instance of *cls (or subclass) or None ("Cannot convert ...")
    Flag,       // a native int 0/1 persisted as a bool
    Any,        // any object, stored as given (None included)
};

struct PickleField {
    FieldKind kind;
    Py_ssize_t offset;          // of the PyObject* (or int) field in the instance
    PyTypeObject *const *cls;   // for OfClass
};

struct PickleLayout {
    int64_t checksums[3];       // current first, then the accepted alternates
    const char *field_list;     // "cache, cache_default"
    const PickleField *fields;  // in state order
    int nfields;
    // Optional: applies a state tuple in place of the field-by-field stores, for
    // a class whose fields have one writer of their own. Same contract as
    // detail::apply_fields.
    int (*apply)(PyObject *self, PyObject *state) = nullptr;
};

namespace detail {

inline PyObject *&object_field(PyObject *self, const PickleField &f) {
    return *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(self) + f.offset);
}
inline int &flag_field(PyObject *self, const PickleField &f) {
    return *reinterpret_cast<int *>(reinterpret_cast<char *>(self) + f.offset);
}

}  // namespace detail

// __reduce__: (unpickle, (type, checksum, None), state) or, when every object
// field is None and there is no instance dict, (unpickle, (type, checksum, state)).
// `unpickle` names the module's __pyx_unpickle_<Class>, read at each call.
inline PyObject *pickle_reduce(PyObject *self, const PickleLayout &layout, PyObject *module_dict,
                               PyObject *builtins, const GlobalName &unpickle) {
    // made on first use; a failed attempt is retried by the next call
    static PyObject *dict_name = nullptr;
    if (!dict_name && !(dict_name = PyUnicode_InternFromString("__dict__"))) return nullptr;
    PyObject *raw_dict = nullptr;
    if (PyObject_GetOptionalAttr(self, dict_name, &raw_dict) < 0) return nullptr;
    Ref dict = Ref::steal(raw_dict);
    bool with_dict = false;
    if (dict && dict.get() != Py_None) {
        int truth = PyObject_IsTrue(dict.get());
        if (truth < 0) return nullptr;
        with_dict = truth;
    }
    const int n = layout.nfields;
    Ref state = Ref::steal(PyTuple_New(n + (with_dict ? 1 : 0)));
    if (!state) return nullptr;
    bool use_setstate = with_dict;
    for (int i = 0; i < n; ++i) {
        const PickleField &f = layout.fields[i];
        PyObject *v;
        if (f.kind == FieldKind::Flag) {
            v = PyBool_FromLong(detail::flag_field(self, f));
        } else {
            v = detail::object_field(self, f);
            if (!v) v = Py_None;
            if (v != Py_None) use_setstate = true;
            Py_INCREF(v);
        }
        PyTuple_SET_ITEM(state.get(), i, v);
    }
    if (with_dict) PyTuple_SET_ITEM(state.get(), n, dict.release());
    Ref func = Ref::steal(lookup_global(module_dict, builtins, unpickle));
    if (!func) return nullptr;
    Ref checksum = Ref::steal(PyLong_FromLongLong(layout.checksums[0]));
    if (!checksum) return nullptr;
    PyObject *type = reinterpret_cast<PyObject *>(Py_TYPE(self));
    if (use_setstate) {
        Ref args = Ref::steal(PyTuple_Pack(3, type, checksum.get(), Py_None));
        if (!args) return nullptr;
        return PyTuple_Pack(3, func.get(), args.get(), state.get());
    }
    Ref args = Ref::steal(PyTuple_Pack(3, type, checksum.get(), state.get()));
    if (!args) return nullptr;
    return PyTuple_Pack(2, func.get(), args.get());
}

namespace detail {

// The optional item after the fields: an instance dict's contents.
inline int apply_extra_dict(PyObject *self, PyObject *state, int nfields) {
    if (PyTuple_GET_SIZE(state) <= nfields) return 0;
    Ref extra = Ref::borrow(PyTuple_GET_ITEM(state, nfields));
    int truth = PyObject_IsTrue(extra.get());
    if (truth <= 0) return truth;
    Ref dict = Ref::steal(PyObject_GenericGetDict(self, nullptr));
    if (!dict) return -1;
    return PyDict_Update(dict.get(), extra.get());
}

inline int apply_fields(PyObject *self, PyObject *state, const PickleLayout &layout) {
    const int n = layout.nfields;
    const Py_ssize_t size = PyTuple_GET_SIZE(state);
    if (size < n) {
        PyErr_Format(PyExc_ValueError, "state tuple of at least %d items expected, got %zd", n, size);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        const PickleField &f = layout.fields[i];
        PyObject *v = PyTuple_GET_ITEM(state, i);
        switch (f.kind) {
        case FieldKind::Flag: {
            int truth = as_truth(v);
            if (truth < 0) return -1;
            detail::flag_field(self, f) = truth;
            break;
        }
        case FieldKind::ExactDict:
            if (v != Py_None && !PyDict_CheckExact(v)) {
                raise_expected("dict", v);
                return -1;
            }
            set_field(detail::object_field(self, f), v);
            break;
        case FieldKind::OfClass:
            if (v != Py_None && !PyObject_TypeCheck(v, *f.cls)) {
                raise_cannot_convert(v, *f.cls);
                return -1;
            }
            set_field(detail::object_field(self, f), v);
            break;
        case FieldKind::Any:
            set_field(detail::object_field(self, f), v);
            break;
        }
    }
    return apply_extra_dict(self, state, n);
}

}  // namespace detail

// Applies a state tuple. Fields are stored in order; a failed check leaves
// the earlier fields replaced. A tuple too short is refused before any change.
inline int pickle_apply_state(PyObject *self, PyObject *state, const PickleLayout &layout) {
    return layout.apply ? layout.apply(self, state) : detail::apply_fields(self, state, layout);
}

// __setstate__(state): exact tuple only.
inline PyObject *pickle_setstate(PyObject *self, PyObject *state, const PickleLayout &layout) {
    if (state == Py_None) {
        PyErr_SetString(PyExc_TypeError,
                        "cannot pass None into a C function argument that is declared 'not None'");
        return nullptr;
    }
    if (!PyTuple_CheckExact(state)) {
        raise_expected("tuple", state);
        return nullptr;
    }
    if (pickle_apply_state(self, state, layout) < 0) return nullptr;
    Py_RETURN_NONE;
}

// __pyx_unpickle_<Class>(type, checksum, state): checksum conversion, state
// type test, checksum comparison, creation through Class.__new__(type), state.
inline PyObject *pickle_unpickle(PyTypeObject *cls, PyObject *type, PyObject *checksum_obj, PyObject *state,
                                 const PickleLayout &layout) {
    int64_t checksum = as_i64(checksum_obj);
    if (int_failed(checksum)) return nullptr;
    if (state != Py_None && !PyTuple_CheckExact(state)) {
        raise_arg_type("__pyx_state", &PyTuple_Type, state);
        return nullptr;
    }
    if (checksum != layout.checksums[0] && checksum != layout.checksums[1] && checksum != layout.checksums[2]) {
        Ref pickle = Ref::steal(PyImport_ImportModule("pickle"));
        if (!pickle) return nullptr;
        Ref error = Ref::steal(PyObject_GetAttrString(pickle.get(), "PickleError"));
        if (!error) return nullptr;
        PyErr_Format(error.get(), "Incompatible checksums (0x%x vs (0x%x, 0x%x, 0x%x) = (%s))",
                     static_cast<unsigned>(checksum & 0xffffffffu), static_cast<unsigned>(layout.checksums[0]),
                     static_cast<unsigned>(layout.checksums[1]), static_cast<unsigned>(layout.checksums[2]),
                     layout.field_list);
        return nullptr;
    }
    Ref new_ = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject *>(cls), "__new__"));
    if (!new_) return nullptr;
    Ref result = Ref::steal(PyObject_CallOneArg(new_.get(), type));
    if (!result) return nullptr;
    if (state != Py_None) {
        if (!PyObject_TypeCheck(result.get(), cls)) {
            raise_cannot_convert(result.get(), cls);
            return nullptr;
        }
        if (pickle_apply_state(result.get(), state, layout) < 0) return nullptr;
    }
    return result.release();
}

}  // namespace qbrt
