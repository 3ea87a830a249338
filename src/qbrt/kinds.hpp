// Parameter kinds of declared operations and methods (operation.hpp). A kind
// says what a parameter is natively (`C`, what the body and the native entry
// take) and how the generated Python function gets there from the argument:
//   refuse_none  before anything is converted (the "must not be None" kinds);
//   convert      the natively typed kinds, in parameter order;
//   check        the object kinds' type tests, in parameter order, after every
//                conversion.
// Each returns false with the exception set.
#pragma once
#include <Python.h>
#include <cstdint>
#include "convert.hpp"
#include "errors.hpp"
#include "object.hpp"

namespace qbrt {

struct KindBase {
    static constexpr bool takes_number = false;  // converts a fixed default's number (Default::number)
    static bool refuse_none(PyObject *, const char *) { return true; }
    static bool check(PyObject *, const char *) { return true; }
};

// Any object, unchecked.
struct AnyObject : KindBase {
    using C = PyObject *;
    static bool convert(PyObject *o, C &out) {
        out = o;
        return true;
    }
};

// Any object but None ("Argument '...' must not be None").
struct AnyNotNone : AnyObject {
    static bool refuse_none(PyObject *o, const char *name) {
        if (QB_LIKELY(o != Py_None)) return true;
        raise_arg_none(name);
        return false;
    }
};

// An object of exactly `Type`; None too when `Flags` say so.
template <PyTypeObject *Type, ArgFlags Flags>
struct ExactKind : AnyObject {
    static bool check(PyObject *o, const char *name) { return arg_type_ok(o, Type, name, kExactType | Flags); }
};
template <PyTypeObject *Type>
using ExactOrNone = ExactKind<Type, kNoneAllowed>;
template <PyTypeObject *Type>
using Exact = ExactKind<Type, kSubtypes>;
using TupleOrNone = ExactOrNone<&PyTuple_Type>;
using DictOrNone = ExactOrNone<&PyDict_Type>;
using StrOrNone = ExactOrNone<&PyUnicode_Type>;
using ExactTuple = Exact<&PyTuple_Type>;

// An instance of the class `Type()` answers, subclasses too, taken natively as
// `Struct *`; None too when `Flags` say so.
template <class Struct, PyTypeObject *(*Type)(), ArgFlags Flags>
struct InstanceKind : KindBase {
    using C = Struct *;
    static bool convert(PyObject *o, C &out) {
        out = as<Struct>(o);
        return true;
    }
    static bool check(PyObject *o, const char *name) { return arg_type_ok(o, Type(), name, Flags); }
};
template <class Struct, PyTypeObject *(*Type)()>
using InstanceOrNone = InstanceKind<Struct, Type, kNoneAllowed>;
// None refused by the type test ("has incorrect type").
template <class Struct, PyTypeObject *(*Type)()>
using InstanceOf = InstanceKind<Struct, Type, kSubtypes>;

// The same, refusing None before any argument is converted.
template <class Struct, PyTypeObject *(*Type)()>
struct InstanceNotNone : InstanceOf<Struct, Type> {
    static bool refuse_none(PyObject *o, const char *name) {
        if (QB_LIKELY(o != Py_None)) return true;
        raise_arg_none(name);
        return false;
    }
};

// Truth value (`bint`).
struct Truth : KindBase {
    using C = int;
    static constexpr bool takes_number = true;
    static bool convert(PyObject *o, C &out) {
        out = as_truth(o);
        return out >= 0;
    }
};

// 32-bit signed integer by __int__ / __index__.
struct Int32 : KindBase {
    using C = int;
    static constexpr bool takes_number = true;
    static bool convert(PyObject *o, C &out) {
        out = as_i32(o);
        return !int_failed(out);
    }
};

// Python float narrowed to single precision.
struct Float32 : KindBase {
    using C = float;
    static bool convert(PyObject *o, C &out) {
        double d = as_double(o);
        out = static_cast<float>(d);
        return !double_failed(d);
    }
};

// Python float at double precision.
struct Float64 : KindBase {
    using C = double;
    static bool convert(PyObject *o, C &out) {
        out = as_double(o);
        return !double_failed(out);
    }
};

// Unsigned 32-bit integer by __index__ alone: a float is refused, not truncated.
struct IndexUInt32 : KindBase {
    using C = unsigned int;
    static bool convert(PyObject *o, C &out) {
        Ref i = Ref::steal(PyNumber_Index(o));
        if (!i) return false;
        out = as_u32(i.get());
        return !int_failed(out);
    }
};

// An address by __index__ alone, taken natively as `T *` (an array a native
// library handed out); out of range: the interpreter's size_t messages.
template <class T>
struct IndexAddress : KindBase {
    using C = T *;
    static bool convert(PyObject *o, C &out) {
        Ref i = Ref::steal(PyNumber_Index(o));
        if (!i) return false;
        size_t v = PyLong_AsSize_t(i.get());
        if (v == static_cast<size_t>(-1) && PyErr_Occurred()) return false;
        out = reinterpret_cast<T *>(static_cast<uintptr_t>(v));
        return true;
    }
};

// A parameter of native entries only (a record by value, another module's
// instance record), taken as `T`: it has no conversion, so a declaration with
// a Python function cannot use it.
template <class T>
struct NativeOnly : KindBase {
    using C = T;
};

}  // namespace qbrt
