// Number conversions with the system's messages.
//
// Each returns the value, or its sentinel (-1, (unsigned)-1, -1.0) with an
// exception set; callers ask PyErr_Occurred() only when they got the sentinel.
// Exact ints and floats are read directly; anything else goes through __int__
// (integers) or the float protocol (floats).
#pragma once
#include <Python.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstdint>
#include "errors.hpp"
#include "ref.hpp"

namespace qbrt {

namespace detail {

QB_COLD inline void overflow_int() {
    PyErr_SetString(PyExc_OverflowError, "value too large to convert to int");
}
QB_COLD inline void overflow_uint() {
    PyErr_SetString(PyExc_OverflowError, "value too large to convert to unsigned int");
}
QB_COLD inline void negative_to(const char *what) {
    PyErr_Format(PyExc_OverflowError, "can't convert negative value to %s", what);
}

// `__int__` of a non-int: a new exact int (or int subclass, with the
// deprecation warning), or null with an exception set.
QB_COLD inline PyObject *int_protocol(PyObject *x) {
    PyNumberMethods *m = Py_TYPE(x)->tp_as_number;
    PyObject *res = (m && m->nb_int) ? m->nb_int(x) : nullptr;
    if (!res) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "an integer is required");
        return nullptr;
    }
    if (PyLong_CheckExact(res)) return res;
    if (PyLong_Check(res)) {
        if (PyErr_WarnFormat(PyExc_DeprecationWarning, 1,
                             "__int__ returned non-int (type %.200s).  The ability to return an "
                             "instance of a strict subclass of int is deprecated, and may be "
                             "removed in a future version of Python.",
                             Py_TYPE(res)->tp_name)) {
            Py_DECREF(res);
            return nullptr;
        }
        return res;
    }
    PyErr_Format(PyExc_TypeError, "__int__ returned non-int (type %.200s)", Py_TYPE(res)->tp_name);
    Py_DECREF(res);
    return nullptr;
}

// An exact int of one digit or none, read from its tag: one digit positive
// is 8 (3.14 on sets the bit of 4 on the immortal small ints, which most such
// numbers are), zero 1, one digit negative 10. Compared in memory.
[[gnu::always_inline]] inline bool positive_digit(const PyLongObject *l) {
#if PY_VERSION_HEX >= 0x030E0000
    return long_tag(l) == 12 || long_tag(l) == 8;
#else
    return long_tag(l) == 8;
#endif
}
// Any other exact int of at most one digit: zero, or one digit negative.
[[gnu::always_inline]] inline bool other_compact(const PyLongObject *l, Py_ssize_t &v) {
    const uintptr_t tag = long_tag(l) & ~uintptr_t{4};
    if (tag == 1) {
        v = 0;
        return true;
    }
    if (tag != 10) return false;
    v = -static_cast<Py_ssize_t>(long_digit0(l));
    return true;
}
// A digit as the signed 32-bit number it is (digits are below 2**30).
[[gnu::always_inline]] inline int32_t digit0(const PyLongObject *l) {
    return static_cast<int32_t>(long_digit0(l));
}

}  // namespace detail

// An exact int of one digit or none: its value. Nothing runs and nothing
// fails; false for anything else.
[[gnu::always_inline]] inline bool quick_int(PyObject *o, Py_ssize_t &v) {
    if (!Py_IS_TYPE(o, &PyLong_Type)) return false;
    auto *l = reinterpret_cast<const PyLongObject *>(o);
    if (QB_LIKELY(detail::positive_digit(l))) {
        v = detail::digit0(l);
        return true;
    }
    return detail::other_compact(l, v);
}

namespace detail {

QB_COLD inline int32_t as_i32_slow(PyObject *x) {
    if (PyLong_Check(x)) {
        int overflow = 0;
        long v = PyLong_AsLongAndOverflow(x, &overflow);
        if (v == -1 && PyErr_Occurred()) return -1;
        if (overflow || v != static_cast<int32_t>(v)) {
            overflow_int();
            return -1;
        }
        return static_cast<int32_t>(v);
    }
    Ref i = Ref::steal(int_protocol(x));
    if (!i) return -1;
    return as_i32_slow(i.get());
}

QB_COLD inline uint32_t as_u32_slow(PyObject *x) {
    if (PyLong_Check(x)) {
        int sign = 0;
        (void)PyLong_GetSign(x, &sign);  // cannot fail: x is an int
        if (sign < 0) {
            negative_to("unsigned int");
            return static_cast<uint32_t>(-1);
        }
        // beyond 64 bits is out of range too: the fixed message, not the interpreter's
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(x, &overflow);
        if (v == -1 && !overflow && PyErr_Occurred()) return static_cast<uint32_t>(-1);
        if (overflow || v > static_cast<long long>(UINT32_MAX)) {
            overflow_uint();
            return static_cast<uint32_t>(-1);
        }
        return static_cast<uint32_t>(v);
    }
    Ref i = Ref::steal(int_protocol(x));
    if (!i) return static_cast<uint32_t>(-1);
    return as_u32_slow(i.get());
}

QB_COLD inline uint64_t as_size_t_slow(PyObject *x) {
    if (PyLong_Check(x)) {
        int sign = 0;
        (void)PyLong_GetSign(x, &sign);  // cannot fail: x is an int
        if (sign < 0) {
            negative_to("size_t");
            return static_cast<uint64_t>(-1);
        }
        return PyLong_AsUnsignedLongLong(x);
    }
    Ref i = Ref::steal(int_protocol(x));
    if (!i) return static_cast<uint64_t>(-1);
    return as_size_t_slow(i.get());
}

QB_COLD inline int64_t as_i64_slow(PyObject *x) {
    if (PyLong_Check(x)) return PyLong_AsLongLong(x);
    Ref i = Ref::steal(int_protocol(x));
    if (!i) return -1;
    return as_i64_slow(i.get());
}

}  // namespace detail

// Signed 32-bit: "value too large to convert to int" outside the range.
inline int32_t as_i32(PyObject *x) {
    Py_ssize_t v;
    if (QB_LIKELY(quick_int(x, v))) {
        if (QB_LIKELY(v == static_cast<int32_t>(v))) return static_cast<int32_t>(v);
        detail::overflow_int();
        return -1;
    }
    return detail::as_i32_slow(x);
}

// Unsigned 32-bit (`id` fields).
inline uint32_t as_u32(PyObject *x) {
    Py_ssize_t v;
    if (QB_LIKELY(quick_int(x, v))) {
        if (QB_LIKELY(v >= 0 && v <= static_cast<Py_ssize_t>(UINT32_MAX))) return static_cast<uint32_t>(v);
        if (v < 0)
            detail::negative_to("unsigned int");
        else
            detail::overflow_uint();
        return static_cast<uint32_t>(-1);
    }
    return detail::as_u32_slow(x);
}

// Unsigned 64-bit addresses: "can't convert negative value to size_t".
inline uint64_t as_size_t(PyObject *x) {
    Py_ssize_t v;
    if (QB_LIKELY(quick_int(x, v) && v >= 0)) return static_cast<uint64_t>(v);
    return detail::as_size_t_slow(x);
}

inline int64_t as_i64(PyObject *x) {
    Py_ssize_t v;
    if (QB_LIKELY(quick_int(x, v))) return v;
    return detail::as_i64_slow(x);
}

// Python's float conversion (float, int, __float__, __index__).
inline double as_double(PyObject *x) {
    if (QB_LIKELY(PyFloat_CheckExact(x))) return PyFloat_AS_DOUBLE(x);
    Py_ssize_t v;
    if (quick_int(x, v)) return static_cast<double>(v);
    return PyFloat_AsDouble(x);
}

// The float rule: the double rounded to single precision, no range check.
inline float as_float(PyObject *x) { return static_cast<float>(as_double(x)); }

inline bool double_failed(double v) { return QB_UNLIKELY(v == -1.0) && PyErr_Occurred(); }
template <class T>
inline bool int_failed(T v) {
    return QB_UNLIKELY(v == static_cast<T>(-1)) && PyErr_Occurred();
}

// Truth value; -1 with an exception set when the object's test raises.
inline int as_truth(PyObject *x) {
    if (x == Py_True) return 1;
    if (x == Py_False || x == Py_None) return 0;
    return PyObject_IsTrue(x);
}

// Colour component: truncate toward zero to a signed 32-bit integer and keep
// the low eight bits (300 -> 44, -1 -> 255); NaN and out-of-range give 0.
// (The 32-bit truncating conversion gives its "indefinite" value, INT_MIN,
// for NaN and out of range: its low eight bits are the 0 the rule asks.)
#ifdef __SSE2__
inline uint8_t colour_component(double d) { return static_cast<uint8_t>(_mm_cvttsd_si32(_mm_set_sd(d))); }
// The same of a single-precision value, which a double holds exactly.
inline uint8_t colour_component(float f) { return static_cast<uint8_t>(_mm_cvttss_si32(_mm_set_ss(f))); }
#else
// Elsewhere (aarch64's conversion saturates, and C++'s is undefined out of
// range) the indefinite value is made by hand: the truncation fits 32 bits
// exactly when -2^31 - 1 < d < 2^31, which NaN is not.
inline int32_t truncate_i32_or_indefinite(double d) {
    return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : INT32_MIN;
}
inline uint8_t colour_component(double d) { return static_cast<uint8_t>(truncate_i32_or_indefinite(d)); }
inline uint8_t colour_component(float f) { return colour_component(static_cast<double>(f)); }
#endif

// ---- the common numbers read in place ----
// An exact int of one digit or none, or an exact float: what the conversions
// above make of it, read without a call. Nothing runs and nothing fails;
// false for anything else, which the caller converts the long way. Ints are
// asked first: positions, sizes and colours are mostly ints.

[[gnu::always_inline]] inline bool quick_double(PyObject *o, double &out) {
    PyTypeObject *t = Py_TYPE(o);
    if (QB_LIKELY(t == &PyFloat_Type)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    Py_ssize_t v;
    if (!quick_int(o, v)) return false;
    out = static_cast<double>(v);
    return true;
}

namespace detail {
// An exact int of one digit or none as T (C++'s conversion: a uint8_t keeps
// the low eight bits), an exact float through `of_double`. Ints first.
template <class T, class OfDouble>
[[gnu::always_inline]] inline bool quick_number(PyObject *o, T &out, OfDouble of_double) {
    PyTypeObject *t = Py_TYPE(o);
    if (QB_LIKELY(t == &PyLong_Type)) {
        auto *l = reinterpret_cast<const PyLongObject *>(o);
        Py_ssize_t v;
        if (QB_LIKELY(positive_digit(l)))
            out = static_cast<T>(digit0(l));
        else if (other_compact(l, v))
            out = static_cast<T>(v);
        else
            return false;
        return true;
    }
    if (QB_LIKELY(t == &PyFloat_Type)) {
        out = of_double(PyFloat_AS_DOUBLE(o));
        return true;
    }
    return false;
}
}  // namespace detail

// An int is exact in a double first, so rounded once either way.
[[gnu::always_inline]] inline bool quick_float(PyObject *o, float &out) {
    return detail::quick_number(o, out, [](double d) { return static_cast<float>(d); });
}

// A colour component by the rule (colour_component): an int's low eight bits.
[[gnu::always_inline]] inline bool quick_component(PyObject *o, uint8_t &out) {
    return detail::quick_number(o, out, [](double d) { return colour_component(d); });
}

// True or False; any other object's truth test may run code.
[[gnu::always_inline]] inline bool quick_truth(PyObject *o, int &out) {
    out = o == Py_True;
    return out || o == Py_False;
}

}  // namespace qbrt
