// Parameter kinds of declared operations and methods (operation.hpp). A kind
// says what a parameter is natively (`C`, what the body and the native entry
// take) and how the generated Python function gets there from the argument:
//   refuse_none  before anything is converted (the "must not be None" kinds);
//   convert      the natively typed kinds, in parameter order;
//   check        the object kinds' type tests, in parameter order, after every
//                conversion.
// Each returns false with the exception set. And, where a kind can tell:
//   quick        the argument taken as it is where nothing can run, fail or
//                come out otherwise than on the declared way (an exact type,
//                True or False, an exact number that fits): the generated
//                Python function's common call. False takes the declared way.
//                `QuickFor` names the kind a `quick` belongs to: a kind that
//                adds to its base's tests and says no `quick` of its own has
//                none.
#pragma once
#include <Python.h>
#include <cstdint>
#include <type_traits>
#include <utility>
#include "convert.hpp"
#include "errors.hpp"
#include "object.hpp"

namespace qbrt {

struct KindBase {
    static constexpr bool takes_number = false;  // takes a fixed number's default as it (number_default)
    static constexpr bool takes_real = false;    // takes a fixed float's default as it (float_default)
    static bool refuse_none(PyObject *, const char *) { return true; }
    static bool check(PyObject *, const char *) { return true; }
};

// Whether `quick` is K's own (see above).
template <class K>
concept HasQuick = requires { typename K::QuickFor; } && std::is_same_v<typename K::QuickFor, K>;

// Any object, unchecked.
struct AnyObject : KindBase {
    using C = PyObject *;
    using QuickFor = AnyObject;
    static bool convert(PyObject *o, C &out) {
        out = o;
        return true;
    }
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) {
        out = o;
        return true;
    }
};

// Any object but None ("Argument '...' must not be None").
struct AnyNotNone : AnyObject {
    using QuickFor = AnyNotNone;
    static bool refuse_none(PyObject *o, const char *name) {
        if (QB_LIKELY(o != Py_None)) return true;
        raise_arg_none(name);
        return false;
    }
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) {
        out = o;
        return o != Py_None;
    }
};

// An object of exactly `Type`; None too when `Flags` say so.
template <PyTypeObject *Type, ArgFlags Flags>
struct ExactKind : AnyObject {
    using QuickFor = ExactKind;
    static bool check(PyObject *o, const char *name) { return arg_type_ok(o, Type, name, kExactType | Flags); }
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) {
        out = o;
        return Py_IS_TYPE(o, Type) || ((Flags & kNoneAllowed) && o == Py_None);
    }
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
    using QuickFor = InstanceKind;
    static bool convert(PyObject *o, C &out) {
        out = as<Struct>(o);
        return true;
    }
    static bool check(PyObject *o, const char *name) { return arg_type_ok(o, Type(), name, Flags); }
    // exactly the class (a subclass takes the declared way)
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) {
        out = as<Struct>(o);
        return Py_IS_TYPE(o, Type()) || ((Flags & kNoneAllowed) && o == Py_None);
    }
};
template <class Struct, PyTypeObject *(*Type)()>
using InstanceOrNone = InstanceKind<Struct, Type, kNoneAllowed>;
// None refused by the type test ("has incorrect type").
template <class Struct, PyTypeObject *(*Type)()>
using InstanceOf = InstanceKind<Struct, Type, kSubtypes>;

// The same, refusing None before any argument is converted.
template <class Struct, PyTypeObject *(*Type)()>
struct InstanceNotNone : InstanceOf<Struct, Type> {
    using QuickFor = InstanceNotNone;
    [[gnu::always_inline]] static bool quick(PyObject *o, Struct *&out) { return InstanceOf<Struct, Type>::quick(o, out); }
    static bool refuse_none(PyObject *o, const char *name) {
        if (QB_LIKELY(o != Py_None)) return true;
        raise_arg_none(name);
        return false;
    }
};

// Truth value (`bint`).
struct Truth : KindBase {
    using C = int;
    using QuickFor = Truth;
    static constexpr bool takes_number = true;
    static bool convert(PyObject *o, C &out) {
        out = as_truth(o);
        return out >= 0;
    }
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) { return quick_truth(o, out); }
};

// 32-bit signed integer by __int__ / __index__.
struct Int32 : KindBase {
    using C = int;
    using QuickFor = Int32;
    static constexpr bool takes_number = true;
    static bool convert(PyObject *o, C &out) {
        out = as_i32(o);
        return !int_failed(out);
    }
    // an exact int of one digit or none (30 bits: a 32-bit int)
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) {
        Py_ssize_t v;
        if (!quick_int(o, v)) return false;
        out = static_cast<int>(v);
        return true;
    }
};

// Python float narrowed to single precision.
struct Float32 : KindBase {
    using C = float;
    using QuickFor = Float32;
    static constexpr bool takes_real = true;
    static bool convert(PyObject *o, C &out) {
        double d = as_double(o);
        out = static_cast<float>(d);
        return !double_failed(d);
    }
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) { return quick_float(o, out); }
};

// Python float at double precision.
struct Float64 : KindBase {
    using C = double;
    using QuickFor = Float64;
    static constexpr bool takes_real = true;
    static bool convert(PyObject *o, C &out) {
        out = as_double(o);
        return !double_failed(out);
    }
    [[gnu::always_inline]] static bool quick(PyObject *o, C &out) { return quick_double(o, out); }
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

// A kind whose body takes the record `R` that `Read` makes of the argument
// (0, or -1 with the exception set): `Base` says what the argument is and
// tests it, `Quick` reads the common arguments in place (kinds.hpp's `quick`).
template <class Base, class R, auto Read, bool (*Quick)(PyObject *, R &)>
struct Record : Base {
    using Body = R;
    using QuickFor = Record;
    static bool read(typename Base::C o, R &out) { return Read(&out, o) == 0; }
    [[gnu::always_inline]] static bool quick(PyObject *o, R &out) { return Quick(o, out); }
};

template <class K>
concept Reads = requires { typename K::Body; };

// What the body takes for a parameter of kind K.
template <class K>
struct BodyOf {
    using type = typename K::C;
};
template <Reads K>
struct BodyOf<K> {
    using type = typename K::Body;
};
template <class K>
using body_t = typename BodyOf<K>::type;

// Storage for the values of one call, one slot per parameter, left
// uninitialised (a std::tuple zeroes its elements, which keeps records in
// memory): slot<I>(values) is the I-th.
namespace detail {
template <size_t I, class T>
struct ValueSlot {
    T value;
};
template <class Seq, class... T>
struct ValuesOf;
template <size_t... I, class... T>
struct ValuesOf<std::index_sequence<I...>, T...> : ValueSlot<I, T>... {};
}  // namespace detail
template <class... T>
using Values = detail::ValuesOf<std::index_sequence_for<T...>, T...>;
template <size_t I, class T>
[[gnu::always_inline]] inline T &slot(detail::ValueSlot<I, T> &s) {
    return s.value;
}

// A parameter of native entries only (a record by value, another module's
// instance record), taken as `T`: it has no conversion, so a declaration with
// a Python function cannot use it.
template <class T>
struct NativeOnly : KindBase {
    using C = T;
};

}  // namespace qbrt
