// One declaration per operation: a module function, a method, a static method
// or an __init__, each its name, kind, parameters (a declared kind, a name and,
// for the last ones, a default) and body. From it come the Python function
// (its parser row, __defaults__, __signature__ names), the native entry (a row
// of the native function table or a slot of a class's method table, with the
// override check of an overridable slot) and every traceback entry, so none of
// them is written by hand; the declaration fails to compile when its kinds do
// not match the body's parameter types.
//
// A body holds the work: it takes the native values (and the instance first,
// for a method) and returns 0, or -1 with the exception set (an object, or
// null, for the object-returning kinds); it adds no traceback entry of its own
// (calling another declaration with `call<D>` adds that one's). The generated
// code adds:
//   - native and cpdef declarations: their entry when the body fails, wherever
//     they are reached from (native entry, Python function, another body);
//   - every Python function: its entry on any failure, argument errors
//     included (so a cpdef declaration's failing body shows its name twice).
// The Python function parses (generic messages; a missing argument takes its
// default), refuses None for the not-None kinds, converts the natively typed
// arguments in parameter order, tests the object kinds in parameter order,
// and calls the body. A module function that returns nothing also treats an
// exception left pending by its body (a raylib call cannot report failure) as
// failure.
#pragma once
#include <Python.h>
#include <array>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include "args.hpp"
#include "declaration.hpp"
#include "errors.hpp"
#include "function.hpp"
#include "kinds.hpp"
#include "module.hpp"
#include "object.hpp"

namespace qbrt {

namespace detail {

QB_COLD inline void op_traceback(const ModuleCore *module, const char *cls, const char *name) {
    char dotted[256];
    if (cls)
        PyOS_snprintf(dotted, sizeof dotted, "%s.%s.%s", module->dotted, cls, name);
    else
        PyOS_snprintf(dotted, sizeof dotted, "%s.%s", module->dotted, name);
    add_traceback(dotted, module->file);
}

// A parameter handed to a Python override: an object as it came, a number as
// a new Python number.
template <class T>
inline Ref as_argument(T v) {
    if constexpr (std::is_pointer_v<T>)
        return Ref::borrow(reinterpret_cast<PyObject *>(v));
    else if constexpr (std::is_floating_point_v<T>)
        return Ref::steal(PyFloat_FromDouble(v));
    else
        return Ref::steal(PyLong_FromLong(v));
}

// A native caller may hand in None, a stray object or null where the
// interface types an instance or an object: such calls go to the body, which
// refuses them, never to an override.
template <class T>
inline bool given(T v) {
    if constexpr (std::is_pointer_v<T>)
        return v != nullptr;
    else
        return true;
}

template <const auto &D, class T = std::remove_cvref_t<decltype(D)>>
struct Generated;

// D's Python function (python_function.hpp), which an override check tells
// from a Python override.
template <const auto &D, class T = std::remove_cvref_t<decltype(D)>>
struct PythonFunction;

template <const auto &D, class R, auto Body, class Self, class... K>
struct Generated<D, Declaration<R, Body, Self, K...>> {
    static constexpr bool is_method = !std::is_same_v<Self, NoSelf>;
    static constexpr bool skip_flag = D.kind == OpKind::cpdef;
    using Result = typename R::Entry;
    using Held = std::conditional_t<std::is_void_v<Result>, char, Result>;  // an override's result

    // Out of line and without arguments, so the hot path keeps no registers for it.
    [[gnu::cold, gnu::noinline]] static void traceback() { op_traceback(D.module, D.cls, D.name); }

    // ---- the body, with this declaration's entry when it fails (a def
    // declaration adds it in its Python function only) ----

    static constexpr bool has_reads = (Reads<K> || ...);

    // From the native values (the native entry's, the declared way's): the
    // record kinds read theirs first (kinds.hpp).
    template <class... A>
    [[gnu::always_inline]] static inline auto call(A &&...args) {
        if constexpr (has_reads)
            return read_and_call<0>(std::index_sequence_for<K...>{}, args...);
        else
            return call_read(std::forward<A>(args)...);
    }

    // The records read, the first `Done` arguments given as their records
    // already, after D's `ready` check; the first failure stops the reads.
    // `args` are the parameters' then the result's (ReturnsInt's `out`).
    template <size_t Done, size_t... I, class... A>
    [[gnu::always_inline]] static inline int read_and_call(std::index_sequence<I...>, const A &...args) {
        static_assert(!is_method && !std::is_base_of_v<ReturnsObject, R>,
                      "record kinds are for module functions whose body answers 0 or -1");
        QB_ASSERT(!PyErr_Occurred());
        if constexpr (D.has_ready) {
            if (QB_UNLIKELY(!D.ready())) return read_failed();
        }
        const auto given = std::forward_as_tuple(args...);
        Values<Slot<I, Done, K>...> b;  // the records read; the rest go by reference
        if (QB_UNLIKELY(!(read_one<I, Done, K>(std::get<I>(given), slot<I>(b)) && ...))) return read_failed();
        return [&]<size_t... J>(std::index_sequence<J...>) __attribute__((always_inline)) {
            return call_read(pick<I, Done, K>(std::get<I>(given), slot<I>(b))...,
                             std::get<sizeof...(K) + J>(given)...);
        }(std::make_index_sequence<sizeof...(A) - sizeof...(K)>{});
    }

    template <size_t I, size_t Done, class Kind>
    static constexpr bool reads_here = I >= Done && Reads<Kind>;
    template <size_t I, size_t Done, class Kind>
    using Slot = std::conditional_t<reads_here<I, Done, Kind>, body_t<Kind>, char>;

    template <size_t I, size_t Done, class Kind, class A>
    [[gnu::always_inline]] static inline bool read_one(const A &a, Slot<I, Done, Kind> &out) {
        if constexpr (reads_here<I, Done, Kind>)
            return Kind::read(a, out);
        else
            return true;
    }
    template <size_t I, size_t Done, class Kind, class A>
    [[gnu::always_inline]] static inline const auto &pick(const A &a, const Slot<I, Done, Kind> &read) {
        if constexpr (reads_here<I, Done, Kind>)
            return read;
        else
            return a;
    }

    // The entry of the declaration that reads (a twin's other), then D's own.
    [[gnu::cold, gnu::noinline]] static int read_failed() {
        QB_ASSERT(PyErr_Occurred());
        if constexpr (D.has_reader) D.reader();
        if constexpr (D.kind != OpKind::def) traceback();
        return -1;
    }

    // The body with its parameters as it takes them (the records read).
    template <class... A>
    [[gnu::always_inline]] static inline auto call_read(A &&...args) {
        QB_ASSERT(!PyErr_Occurred());  // no body starts with an exception pending
        if constexpr (std::is_base_of_v<ReturnsObject, R>) {
            PyObject *r = Body(std::forward<A>(args)...);
            QB_ASSERT_CONVENTION(!r);
            if (QB_UNLIKELY(!r) && D.kind != OpKind::def) traceback();
            return r;
        } else {
            if (QB_LIKELY(Body(std::forward<A>(args)...) == 0)) return 0;
            QB_ASSERT(PyErr_Occurred());  // a failing body says why
            if constexpr (D.kind != OpKind::def) traceback();
            return -1;
        }
    }

    // ---- the override check of an overridable slot ----

    static inline PyObject *method_name = nullptr;  // interned on first use

    // 0: not overridden; 1: the override ran, its result in `out`; -1: error.
    template <class... A>
    static int dispatch(Self *self, Held &out, const A &...args) {
        if (QB_UNLIKELY(!self)) return 0;
        PyTypeObject *type = Py_TYPE(as_object(self));
        // Only a class with an instance dict or made by a class statement can override.
        if (QB_LIKELY(type->tp_dictoffset == 0 && !(type->tp_flags & Py_TPFLAGS_HEAPTYPE))) return 0;
        if (!PyObject_TypeCheck(as_object(self), D.type) || !(given(args) && ...)) return 0;
        if (!method_name && !(method_name = PyUnicode_InternFromString(D.name))) return -1;
        PyObject *found;
        int overridden = find_override(as_object(self), method_name, &PythonFunction<D>::python, &found);
        if (overridden <= 0) return overridden;
        Ref method = Ref::steal(found);
        Ref boxed[] = {Ref(), as_argument(args)...};
        PyObject *argv[sizeof...(A) + 1] = {};
        for (size_t i = 1; i <= sizeof...(A); ++i) {
            if (!boxed[i]) return -1;
            argv[i] = boxed[i].get();
        }
        Ref r = Ref::steal(PyObject_Vectorcall(method.get(), argv + 1, sizeof...(A) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                               nullptr));
        if (!r) return -1;
        if constexpr (std::is_same_v<R, ReturnsVoid>) {
            (void)out;
        } else if constexpr (std::is_same_v<R, ReturnsDouble>) {
            out = as_double(r.get());
            if (double_failed(out)) return -1;
        } else if constexpr (std::is_same_v<R, ReturnsTruth>) {
            out = PyObject_IsTrue(r.get());
            if (out < 0) return -1;
        } else {
            static_assert(std::is_base_of_v<ReturnsObject, R>, "no override conversion for this result");
            if constexpr (requires(PyObject *o) { R::check_override(o); }) {
                if (!R::check_override(r.get())) return -1;
            }
            out = reinterpret_cast<Held>(r.release());
        }
        return 1;
    }

    // ---- the native entry ----

    template <class... A>
    static Result run_native(const A &...args) {
        if constexpr (std::is_same_v<R, ReturnsInt>) {
            int out = -1;
            return call(args..., &out) == 0 ? out : -1;
        } else if constexpr (std::is_same_v<R, ReturnsDouble>) {
            double out = 0.0;
            return call(args..., &out) == 0 ? out : 0.0;
        } else if constexpr (std::is_same_v<R, ReturnsNone>) {
            return call(args...) == 0 ? Py_NewRef(Py_None) : nullptr;
        } else if constexpr (std::is_same_v<R, ReturnsTruth>) {
            PyObject *r = call(args...);
            int truth = r ? PyObject_IsTrue(r) : -1;
            Py_XDECREF(r);
            if (QB_UNLIKELY(truth < 0) && r) traceback();  // the answer's own truth test failed
            return truth;
        } else if constexpr (std::is_base_of_v<ReturnsObject, R>) {
            return reinterpret_cast<Result>(call(args...));
        } else {
            (void)call(args...);
        }
    }

    static Result method_entry(Self *self, typename K::C... args) { return run_native(self, args...); }

    static Result overridable_entry(Self *self, typename K::C... args, int skip_dispatch) {
        if (!skip_dispatch) {
            Held out{};
            int overridden = dispatch(self, out, args...);
            if (overridden != 0) {
                if (overridden < 0) {
                    traceback();
                    if constexpr (std::is_same_v<R, ReturnsTruth>) return -1;
                }
                if constexpr (std::is_void_v<Result>)
                    return;
                else
                    return out;
            }
        }
        return run_native(self, args...);
    }

    // As a type's binaryfunc slot (mp_subscript and the like).
    static PyObject *binary(PyObject *self, PyObject *arg) { return run_native(as<Self>(self), arg); }

    static Result function_entry(typename K::C... args) { return run_native(args...); }
    static Result flagged_function_entry(typename K::C... args, int) { return run_native(args...); }

    // The native entry's address, typed as the binary interface spells it.
    static constexpr auto entry() {
        static_assert(D.kind != OpKind::def, "a def declaration has no native entry");
        if constexpr (is_method && skip_flag)
            return &overridable_entry;
        else if constexpr (is_method)
            return &method_entry;
        else if constexpr (skip_flag)
            return &flagged_function_entry;
        else
            return &function_entry;
    }

};

// The body of a twin: the other declaration, with its traceback entry.
template <const auto &Other, class T = std::remove_cvref_t<decltype(Other)>>
struct Forward;

// Its records are read in its own call, under the other's `ready` check and
// with the other's entry, as the other's call would.
template <const auto &Other, auto Body, class... K>
struct Forward<Other, Declaration<ReturnsVoid, Body, NoSelf, K...>> {
    static int body(pass_t<K>... args) { return Generated<Other>::call_read(args...); }
    static constexpr auto make(const char *name, OpKind kind) {
        Declaration<ReturnsVoid, &body, NoSelf, K...> d{Other.module, nullptr,        name,
                                                        kind,         kModuleFunction, Other.names,
                                                        Other.defaults, Other.has_default};
        d.ready = Other.ready;
        d.has_ready = Other.has_ready;
        if constexpr ((Reads<K> || ...)) {
            d.reader = &Generated<Other>::traceback;
            d.has_reader = true;
        }
        return d;
    }
};

}  // namespace detail

// A module function with the parameters of `Other` whose body calls `Other`.
template <const auto &Other>
constexpr auto twin(const char *name, OpKind kind) {
    return detail::Forward<Other>::make(name, kind);
}

// Calls the body of `D` from another body, with D's traceback entry on failure.
template <const auto &D, class... A>
[[gnu::always_inline]] inline auto call(A &&...args) {
    return detail::Generated<D>::call(std::forward<A>(args)...);
}

// The same, the first `Done` arguments given as D's body takes them (records
// read already) and the rest as D's native entry does.
template <const auto &D, size_t Done, class... A>
[[gnu::always_inline]] inline int call_from(const A &...args) {
    return detail::Generated<D>::template read_and_call<Done>(
        std::make_index_sequence<std::remove_cvref_t<decltype(D)>::arity>{}, args...);
}

// D's traceback entry, for a body that does D's work by another road.
template <const auto &D>
QB_COLD inline void add_entry_of() {
    detail::Generated<D>::traceback();
}

// The method-table slot (or native entry) of D, typed as its interface says.
template <const auto &D>
constexpr auto slot() {
    return detail::Generated<D>::entry();
}

// D (a native method of one object parameter returning an object) as a
// type's binaryfunc slot.
template <const auto &D>
constexpr binaryfunc binary_slot() {
    return &detail::Generated<D>::binary;
}

// The row of the native function table for entry E (an Entry of an interface
// header: its name, C++ type and signature string) made by D.
template <class E, const auto &D>
CapiEntry capi_row() {
    static_assert(std::is_same_v<decltype(slot<D>()), typename E::type>,
                  "the declaration does not make the entry its interface declares");
    static_assert(std::string_view(E::name) == std::string_view(D.name), "the entry is named otherwise");
    return {E::name, E::signature, reinterpret_cast<void (*)()>(slot<D>())};
}

}  // namespace qbrt
