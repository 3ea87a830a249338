// The Python function of a declaration (operation.hpp): its table row
// (parameter names, __defaults__), its entry and parser, and a class's
// tp_init. The entry takes the common call without the parser where it can:
// every argument given by position or defaulted and taken quickly by its kind
// (kinds.hpp; a record kind's quick form gives its record), straight into the
// body; anything else goes the declared way, which parses and raises the
// generic messages. Both ways give the body the same values.
#pragma once
#include <Python.h>
#include <tuple>
#include <type_traits>
#include <utility>
#include "operation.hpp"

namespace qbrt {

namespace detail {

template <const auto &D, class R, auto Body, class Self, class... K>
struct PythonFunction<D, Declaration<R, Body, Self, K...>> {
    using G = Generated<D>;
    static constexpr bool is_method = G::is_method;
    static void traceback() { G::traceback(); }
    template <class... A>
    [[gnu::always_inline]] static inline auto call(A &&...args) {
        return G::call(std::forward<A>(args)...);
    }
    template <class... A>
    [[gnu::always_inline]] static inline auto call_read(A &&...args) {
        return G::call_read(std::forward<A>(args)...);
    }

    static constexpr int required = [] {
        int n = 0;
        while (n < static_cast<int>(sizeof...(K)) && !D.has_default[n]) ++n;
        return n;
    }();

    // A missing argument's value: its default as it is now, or none (required).
    template <size_t I>
    [[gnu::always_inline]] static inline PyObject *prefill() {
        if constexpr (I >= static_cast<size_t>(required))
            return *D.defaults[I]->value;
        else
            return nullptr;
    }

    static inline constinit const Params params = [] {
        Params p{D.name, {}, static_cast<int>(sizeof...(K)), required};
        for (size_t i = 0; i < sizeof...(K); ++i) p.names[i] = D.names[i];
        return p;
    }();

    // __defaults__: each default made (when it has a maker), then the tuple.
    static PyObject *make_defaults() {
        constexpr int n = static_cast<int>(sizeof...(K)) - required;
        Ref t = Ref::steal(PyTuple_New(n));
        if (!t) return nullptr;
        for (int i = 0; i < n; ++i) {
            const Default *dflt = D.defaults[required + i];
            if (dflt->make && dflt->make() < 0) return nullptr;
            QB_ASSERT(dflt->holds_its_number());
            PyTuple_SET_ITEM(t.get(), i, Py_NewRef(*dflt->value));
        }
        return t.release();
    }

    // Each default sits on a kind it was made for (declaration.hpp): a fixed
    // number on a number kind, a fixed float on a float kind, one taken as it
    // is on an object kind (a number kind would convert it all the same).
    template <size_t I, class Kind>
    static constexpr bool default_fits() {
        if constexpr (static_cast<int>(I) < required) {
            return true;
        } else {
            constexpr const Default &d = *D.defaults[I];
            return (!d.has_number || Kind::takes_number) && (!d.has_real || Kind::takes_real) &&
                   (!d.exact || !(Kind::takes_number || Kind::takes_real || Reads<Kind>));
        }
    }

    // A number or float kind's argument that is the default object itself,
    // where the declaration fixes what it converts to, is taken as that number.
    template <size_t I, class Kind>
    [[gnu::always_inline]] static inline bool convert_arg(PyObject *o, typename Kind::C &out) {
        static_assert(default_fits<I, Kind>(),
                      "a default made for another kind: number_default and truth_default need a number kind, "
                      "float_default a float kind, taken_as_is an object kind that reads no record");
        if constexpr (static_cast<int>(I) >= required && Kind::takes_number) {
            if constexpr (D.defaults[I]->has_number) {
                if (o == *D.defaults[I]->value) {
                    out = static_cast<typename Kind::C>(D.defaults[I]->number);
                    return true;
                }
            }
        }
        if constexpr (static_cast<int>(I) >= required && Kind::takes_real) {
            if constexpr (D.defaults[I]->has_real) {
                if (o == *D.defaults[I]->value) {
                    out = static_cast<typename Kind::C>(D.defaults[I]->real);
                    return true;
                }
            }
        }
        return Kind::convert(o, out);
    }

    // An argument's test, which a default made to be taken as it is
    // (taken_as_is) passes untested on every road, as the common call takes it.
    template <size_t I, class Kind>
    [[gnu::always_inline]] static inline bool check_arg(PyObject *o) {
        if constexpr (static_cast<int>(I) >= required) {
            if constexpr (D.defaults[I]->exact) {
                if (o == *D.defaults[I]->value) return true;
            }
        }
        return Kind::check(o, D.names[I]);
    }

    // An argument's default as its kind takes it quickly (kinds.hpp): a
    // fixed number or float as that number.
    template <size_t I, class Kind>
    [[gnu::always_inline]] static inline bool quick_default(body_t<Kind> &out) {
        if constexpr (Kind::takes_number && D.defaults[I]->has_number) {
            out = static_cast<typename Kind::C>(D.defaults[I]->number);
            return true;
        } else if constexpr (Kind::takes_real && D.defaults[I]->has_real) {
            out = static_cast<typename Kind::C>(D.defaults[I]->real);
            return true;
        } else if constexpr (D.defaults[I]->exact) {
            return Kind::convert(*D.defaults[I]->value, out);  // an object kind's: taken as it is
        } else {
            return Kind::quick(*D.defaults[I]->value, out);
        }
    }

    // An argument as its kind takes it quickly: given, or its default.
    template <size_t I, class Kind>
    [[gnu::always_inline]] static inline bool quick_arg(PyObject *const *args, Py_ssize_t nargs,
                                                        body_t<Kind> &out) {
        if constexpr (static_cast<int>(I) >= required) {
            if (static_cast<Py_ssize_t>(I) >= nargs) return quick_default<I, Kind>(out);
        }
        return Kind::quick(args[I], out);
    }

    // The same where the call gives `Given` arguments, known here.
    template <size_t I, class Kind, size_t Given>
    [[gnu::always_inline]] static inline bool quick_given(PyObject *const *args, body_t<Kind> &out) {
        if constexpr (I < Given)
            return Kind::quick(args[I], out);
        else
            return quick_default<I, Kind>(out);
    }

    // The declared way: lay the arguments out (keywords, defaults), refuse
    // None, convert in parameter order, then test in parameter order.
    template <size_t... I>
    [[gnu::always_inline]] static inline bool parse(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                                        std::tuple<typename K::C...> &c, std::index_sequence<I...>) {
        constexpr auto n = static_cast<Py_ssize_t>(sizeof...(K));
        PyObject *laid_out[sizeof...(K)];
        PyObject *const *a = args;
        if (QB_LIKELY(kwnames == nullptr && nargs >= required && nargs <= n)) {
            if (nargs != n) {
                ((laid_out[I] = static_cast<Py_ssize_t>(I) < nargs ? args[I] : prefill<I>()), ...);
                a = laid_out;
            }
        } else {
            ((laid_out[I] = prefill<I>()), ...);
            if (!parse_laid_out(params, args, nargs, kwnames, laid_out)) return false;
            a = laid_out;
        }
        return (K::refuse_none(a[I], D.names[I]) && ...) && (convert_arg<I, K>(a[I], std::get<I>(c)) && ...) &&
               (check_arg<I, K>(a[I]) && ...);
    }

    // The body's Python-facing call the declared way: parse, then the body.
    template <size_t... I>
    [[gnu::always_inline]] static inline PyObject *run(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                                                      PyObject *kwnames, std::index_sequence<I...> seq) {
        if constexpr (sizeof...(K) == 0) {
            (void)args;
            (void)seq;
            if (!parse_no_args(D.name, nargs, kwnames)) return nullptr;
            return finish<false>(self);
        } else {
            std::tuple<typename K::C...> c{};
            if (!parse(args, nargs, kwnames, c, seq)) return nullptr;
            return finish<false>(self, std::get<I>(c)...);
        }
    }

    // The common call: no keywords, every argument given or defaulted and
    // taken quickly by its kind (kinds.hpp), straight into the body. False:
    // not taken, nothing done; `r` is the result otherwise.
    static constexpr bool kQuick = sizeof...(K) > 0 && (HasQuick<K> && ...);

    // The call with only the required arguments has a body of its own, the
    // defaults' numbers constants in it. `args` holds a method's instance
    // first, which must be of exactly the class, as the kinds take theirs;
    // `given` counts the arguments after it.
    template <size_t... I>
    [[gnu::always_inline]] static inline bool run_quick(PyObject *self, PyObject *const *args, Py_ssize_t given,
                                                        PyObject *&r, std::index_sequence<I...>) {
        constexpr auto n = static_cast<Py_ssize_t>(sizeof...(K));
        constexpr size_t skip = kMethodFunction ? 1 : 0;
        Values<body_t<K>...> c;
        if constexpr (required < n) {
            if (given == required) {
                if constexpr (kMethodFunction) {
                    if (QB_UNLIKELY(!Py_IS_TYPE(args[0], D.type))) return false;
                    self = args[0];
                }
                if (!(quick_given<I, K, static_cast<size_t>(required)>(args + skip, slot<I>(c)) && ...))
                    return false;
                r = finish<true>(self, slot<I>(c)...);
                return true;
            }
        }
        if (QB_UNLIKELY(given < required || given > n)) return false;
        if constexpr (kMethodFunction) {
            if (QB_UNLIKELY(!Py_IS_TYPE(args[0], D.type))) return false;
            self = args[0];
        }
        if (!(quick_arg<I, K>(args + skip, given, slot<I>(c)) && ...)) return false;
        r = finish<true>(self, slot<I>(c)...);
        return true;
    }

    // The body from the native values, or (Read) from the values it takes.
    template <bool Read, class... A>
    [[gnu::always_inline]] static inline PyObject *finish(PyObject *self, const A &...c) {
        auto with_self = [&](auto &&...extra) __attribute__((always_inline)) {
            if constexpr (is_method)
                return call(as<Self>(self), c..., extra...);
            else if constexpr (Read)
                return call_read(c..., extra...);
            else
                return call(c..., extra...);
        };
        (void)self;
        if constexpr (std::is_same_v<R, ReturnsInt>) {
            int out = -1;
            if (with_self(&out) < 0) return nullptr;
            return PyLong_FromLong(out);
        } else if constexpr (std::is_same_v<R, ReturnsDouble>) {
            double out = 0.0;
            if (with_self(&out) < 0) return nullptr;
            return PyFloat_FromDouble(out);
        } else if constexpr (std::is_base_of_v<ReturnsObject, R>) {
            return with_self();
        } else {
            if (with_self() < 0) return nullptr;
            // raylib cannot report failure: what it left pending is the call's
            if constexpr (!is_method) {
                if (QB_UNLIKELY(PyErr_Occurred() != nullptr)) return nullptr;
            }
            Py_RETURN_NONE;
        }
    }

    [[gnu::always_inline]] static inline PyObject *python_call(PyObject *self, PyObject *const *args,
                                                               Py_ssize_t nargs, PyObject *kwnames) {
        PyObject *r = run(self, args, nargs, kwnames, std::index_sequence_for<K...>{});
        if (QB_UNLIKELY(r == nullptr)) traceback();
        return r;
    }
    static PyObject *python(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
        return python_call(self, args, nargs, kwnames);
    }

    // Two entry shapes, chosen when the function is made: a Python function
    // whose kinds can all be taken quickly has the common call's entry, which
    // tries that and
    // tail-calls the declared way for anything else; every other one takes
    // the declared way straight, through the shared method_vectorcall or
    // function_vectorcall (out of line: no registers taken from the common
    // call), which call `python`.
    static constexpr bool kMethodFunction = (D.flags & kMethod) != 0;

    static constexpr vectorcallfunc own_vectorcall() {
        if constexpr (kQuick)
            return &vectorcall;
        else
            return nullptr;
    }

    // A method's declared way from its common call's entry: out of line, so
    // that the shared entry's work takes no registers from the common call.
    [[gnu::noinline]] static PyObject *declared_method(PyObject *callable, PyObject *const *args, size_t nargsf,
                                                      PyObject *kwnames) {
        return method_vectorcall(callable, args, nargsf, kwnames);
    }
    [[gnu::always_inline]] static inline PyObject *declared(PyObject *callable, PyObject *const *args, size_t nargsf,
                                                            PyObject *kwnames) {
        if constexpr (kMethodFunction)
            return declared_method(callable, args, nargsf, kwnames);
        else
            return function_vectorcall(callable, args, nargsf, kwnames);
    }

    QB_FLATTEN static PyObject *vectorcall(PyObject *callable, PyObject *const *args, size_t nargsf,
                                                PyObject *kwnames) {
        if constexpr (kQuick) {
            if (QB_LIKELY(kwnames == nullptr)) {
                const Py_ssize_t given = PyVectorcall_NARGS(nargsf) - (kMethodFunction ? 1 : 0);
                PyObject *r;
                if (QB_LIKELY(run_quick(nullptr, args, given, r, std::index_sequence_for<K...>{}))) {
                    QB_ASSERT_CONVENTION(!r);
                    if (QB_UNLIKELY(r == nullptr)) traceback();
                    return r;
                }
            }
        }
        return declared(callable, args, nargsf, kwnames);
    }

    // tp_init: the tuple and dict of the call made a vectorcall. Without
    // parameters it still counts arguments as a parameter list does
    // ("takes exactly 0 positional arguments").
    static int tp_init(PyObject *self, PyObject *args, PyObject *kwds) {
        PyObject *r = with_call_stack(args, kwds, [self](PyObject *const *stack, Py_ssize_t nargs, PyObject *kwnames) {
            if constexpr (sizeof...(K) == 0) {
                if (!parse_counted_none(params, stack, nargs, kwnames)) return static_cast<PyObject *>(nullptr);
                return finish<false>(self);
            } else {
                return run(self, stack, nargs, kwnames, std::index_sequence_for<K...>{});
            }
        });
        if (QB_UNLIKELY(r == nullptr)) {
            traceback();
            return -1;
        }
        Py_DECREF(r);
        return 0;
    }

    static constexpr FunctionDef row() {
        static_assert(D.kind != OpKind::native, "a native declaration has no Python function");
        return {D.name,
                python,
                sizeof...(K) ? &params : nullptr,
                D.flags,
                required < static_cast<int>(sizeof...(K)) ? &make_defaults : nullptr,
                D.annotations,
                own_vectorcall()};
    }
};

}  // namespace detail

// The function table row of D's Python function.
template <const auto &D>
constexpr FunctionDef row() {
    return detail::PythonFunction<D>::row();
}

// tp_init of an init<...> declaration.
template <const auto &D>
constexpr initproc tp_init() {
    return &detail::PythonFunction<D>::tp_init;
}

}  // namespace qbrt
