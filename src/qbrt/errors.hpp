// Error builders with the system's fixed messages, and traceback entries.
// All are cold and out of line: they only run on failure paths.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <exception>
#include <new>
#include "compat.hpp"

#define QB_LIKELY(x) __builtin_expect(!!(x), 1)
#define QB_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define QB_COLD [[gnu::cold, gnu::noinline]]
// A hot entry whose every helper is inlined into it, whatever the link-time
// inliner's budget: each use is a measured choice (docs/performance.md).
#define QB_FLATTEN [[gnu::flatten]]

// Invariant checks of the sanitizer and debug builds (QB_CHECKS); nothing in a
// release build. Independent of NDEBUG, which every build keeps for the
// interpreter's own headers.
#ifdef QB_CHECKS
#include <cstdio>
#include <cstdlib>
#define QB_ASSERT(cond)                                                                     \
    do {                                                                                    \
        if (QB_UNLIKELY(!(cond))) ::qbrt::detail::assert_failed(#cond, __FILE__, __LINE__); \
    } while (0)
#else
#define QB_ASSERT(cond) ((void)0)
#endif

// The error convention at a native exit: a failure result exactly when an
// exception is set.
#define QB_ASSERT_CONVENTION(failed) QB_ASSERT(static_cast<bool>(failed) == (PyErr_Occurred() != nullptr))

namespace qbrt {

// PyErr_Occurred for a thread whose state the caller already holds.
inline bool pending(const PyThreadState *ts) { return QB_UNLIKELY(thread_exception(ts) != nullptr); }

// Items converted one after another, each whatever an earlier one did: once
// item `failed` of [0, n) has failed (its exception set), the items after it
// are converted here, out of the hot loop, with the first failure set aside
// (so no conversion runs with an exception pending); a later failure is
// dropped and the first one is raised again. `convert(i)` is false when item
// i failed. -1.
template <class Convert>
QB_COLD int convert_rest(Py_ssize_t failed, Py_ssize_t n, Convert convert) {
    PyObject *first = PyErr_GetRaisedException();
    for (Py_ssize_t i = failed + 1; i < n; ++i)
        if (!convert(i)) Py_XDECREF(PyErr_GetRaisedException());
    PyErr_SetRaisedException(first);
    return -1;
}

#ifdef QB_CHECKS
namespace detail {
[[noreturn, gnu::cold, gnu::noinline]] inline void assert_failed(const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}
}  // namespace detail
#endif

// Adds a traceback entry named by a dotted function name ("pkg.mod.func").
QB_COLD inline void add_traceback(const char *dotted, const char *file) {
    traceback_add(dotted, file, 0);
}

// The traceback entry "<module>.<name>" of a failing function, `name` a
// literal. Each module's internal header defines QB_MODULE (its dotted name,
// a literal) and `kFile`.
#define QB_TB(name) ::qbrt::add_traceback(QB_MODULE "." name, kFile)

QB_COLD inline void raise_arg_type(const char *argname, PyTypeObject *expected, PyObject *got) {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
                 argname, expected->tp_name, Py_TYPE(got)->tp_name);
}

QB_COLD inline void raise_arg_none(const char *argname) {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' must not be None", argname);
}

// "Expected tuple, got list": the attribute and state setters' type error.
QB_COLD inline void raise_expected(const char *what, PyObject *got) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", what, Py_TYPE(got)->tp_name);
}

QB_COLD inline void raise_cannot_convert(PyObject *got, PyTypeObject *to) {
    PyErr_Format(PyExc_TypeError, "Cannot convert %.200s to %.200s", Py_TYPE(got)->tp_name, to->tp_name);
}

QB_COLD inline void raise_name_error(PyObject *name) {
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
}

QB_COLD inline void raise_not_subscriptable_none() {
    PyErr_SetString(PyExc_TypeError, "'NoneType' object is not subscriptable");
}

QB_COLD inline void raise_none_has_no_attribute(const char *attr) {
    PyErr_Format(PyExc_AttributeError, "'NoneType' object has no attribute '%.30s'", attr);
}

// A tuple shorter than a record needs: refused before anything is read.
QB_COLD inline void raise_short_tuple(Py_ssize_t need, Py_ssize_t got) {
    PyErr_Format(PyExc_TypeError, "tuple of at least %zd items expected, got %zd", need, got);
}

// What an argument type test accepts besides an instance of the type itself.
enum ArgFlags : unsigned {
    kSubtypes = 0,          // an instance of a subclass (the default)
    kExactType = 1u << 0,   // the type alone, no subclass
    kNoneAllowed = 1u << 1, // None too
};
constexpr ArgFlags operator|(ArgFlags a, ArgFlags b) { return static_cast<ArgFlags>(unsigned(a) | unsigned(b)); }

// Argument type test: the type, a subclass unless kExactType, None if
// kNoneAllowed; else false with "Argument ... has incorrect type".
[[gnu::always_inline]] inline bool arg_type_ok(PyObject *obj, PyTypeObject *type, const char *name,
                                               ArgFlags flags) {
    if (QB_LIKELY(Py_IS_TYPE(obj, type) || ((flags & kNoneAllowed) && obj == Py_None))) return true;
    if (!(flags & kExactType) && PyType_IsSubtype(Py_TYPE(obj), type)) return true;
    raise_arg_type(name, type, obj);
    return false;
}

// Runs `body` (0, or -1 with an exception set) so that no C++ exception
// crosses into the interpreter: std::bad_alloc becomes MemoryError, any other
// exception a RuntimeError with its text.
template <class F>
inline int no_throw(F &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unexpected C++ exception");
    }
    return -1;
}

}  // namespace qbrt
