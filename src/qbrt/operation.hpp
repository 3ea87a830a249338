// One declaration per operation: its name, kind, parameters (each a declared
// kind and a name) and body. The native entry, the Python function, the row of
// the native function table, the function table row and every traceback entry
// are generated from it, so none of them is written by hand.
//
// A body holds the work: it takes the native values and returns 0, or -1 with
// the exception set; it adds no traceback entry of its own (calling another
// operation with `call<Op>` adds that operation's). The generated code adds:
//   - native and cpdef operations: their entry when the body fails, wherever
//     they are reached from (native entry, Python function, another body);
//   - every Python function: its entry on any failure, argument errors
//     included (so a cpdef operation's failing body shows its name twice).
// The Python function parses (generic messages), refuses None for the not-None
// kinds, converts the natively typed arguments in parameter order, tests the
// declared classes in parameter order, calls the body, and treats an exception
// left pending by the body (a raylib call cannot report failure) as failure.
#pragma once
#include <Python.h>
#include <array>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include "args.hpp"
#include "convert.hpp"
#include "errors.hpp"
#include "function.hpp"
#include "module.hpp"
#include "object.hpp"

namespace qbrt {

enum class OpKind {
    native,  // an entry of the native function table only
    cpdef,   // a table entry with a dispatch flag, and a Python function over it
    def,     // a Python function only
};

// ---- what a body returns ----

struct ReturnsVoid {  // body: int(args...); native entry: void
    static constexpr char capi[] = "void ";
};
struct ReturnsInt {  // body: int(args..., int *out); native entry: the int, -1 on failure
    static constexpr char capi[] = "int ";
};
struct ReturnsNone {  // body: int(args...); native entry: None, or null on failure
    static constexpr char capi[] = "PyObject *";
};

// ---- parameter kinds ----
// Each kind gives: `C`, the native type; `capi`, its spelling in the native
// table's signature; and for the Python function `refuse_none`, `convert` and
// `check` (see the top of this file). The defaults below do nothing.

struct KindBase {
    static bool refuse_none(PyObject *, const char *) { return true; }
    static bool check(PyObject *, const char *) { return true; }
};

// Any object, unchecked.
struct AnyObject : KindBase {
    using C = PyObject *;
    static constexpr char capi[] = "PyObject *";
    static bool convert(PyObject *o, C &out) {
        out = o;
        return true;
    }
};

// An object of exactly `Type`, or None.
template <PyTypeObject *Type>
struct ExactOrNone : AnyObject {
    static bool check(PyObject *o, const char *name) {
        return arg_type_ok(o, Type, name, kExactType | kNoneAllowed);
    }
};
using TupleOrNone = ExactOrNone<&PyTuple_Type>;
using DictOrNone = ExactOrNone<&PyDict_Type>;
using StrOrNone = ExactOrNone<&PyUnicode_Type>;

// An instance of the class `Type()` answers (subclasses too), or None; the
// native entry gets it as `Struct *`.
template <class Struct, PyTypeObject *(*Type)(), const char *Capi>
struct InstanceOrNone : KindBase {
    using C = Struct *;
    static constexpr const char *capi = Capi;
    static bool convert(PyObject *o, C &out) {
        out = as<Struct>(o);
        return true;
    }
    static bool check(PyObject *o, const char *name) { return arg_type_ok(o, Type(), name, kNoneAllowed); }
};

// The same, refusing None before any argument is converted.
template <class Struct, PyTypeObject *(*Type)(), const char *Capi>
struct InstanceNotNone : InstanceOrNone<Struct, Type, Capi> {
    static bool refuse_none(PyObject *o, const char *name) {
        if (QB_LIKELY(o != Py_None)) return true;
        raise_arg_none(name);
        return false;
    }
    static bool check(PyObject *o, const char *name) { return arg_type_ok(o, Type(), name, kSubtypes); }
};

// Truth value (`bint`).
struct Truth : KindBase {
    using C = int;
    static constexpr char capi[] = "int";
    static bool convert(PyObject *o, C &out) {
        out = as_truth(o);
        return out >= 0;
    }
};

// 32-bit signed integer by __int__ / __index__.
struct Int32 : KindBase {
    using C = int;
    static constexpr char capi[] = "int";
    static bool convert(PyObject *o, C &out) {
        out = as_i32(o);
        return !int_failed(out);
    }
};

// Python float narrowed to single precision.
struct Float32 : KindBase {
    using C = float;
    static constexpr char capi[] = "float";
    static bool convert(PyObject *o, C &out) {
        double d = as_double(o);
        out = static_cast<float>(d);
        return !double_failed(d);
    }
};

// Large native values go to bodies by reference.
template <class K>
using pass_t = std::conditional_t<std::is_scalar_v<typename K::C>, typename K::C, const typename K::C &>;

template <class K>
struct Param {
    const char *name;
};
template <class K>
constexpr Param<K> param(const char *name) {
    return {name};
}

// ---- the declaration ----

template <class R, auto Body, class... K>
struct Operation {
    static constexpr size_t arity = sizeof...(K);
    const ModuleCore *module;  // its dotted name and file name the traceback entries
    const char *name;
    OpKind kind;
    std::array<const char *, sizeof...(K)> names;
};

// op<body>(module, "name", kind, param<Kind>("a"), ...); op<body, ReturnsInt>(...)
template <auto Body, class R = ReturnsVoid, class... K>
constexpr Operation<R, Body, K...> op(const ModuleCore &module, const char *name, OpKind kind,
                                      Param<K>... params) {
    return {&module, name, kind, {params.name...}};
}

namespace detail {

QB_COLD inline void op_traceback(const ModuleCore *module, const char *name) {
    char dotted[256];
    PyOS_snprintf(dotted, sizeof dotted, "%s.%s", module->dotted, name);
    add_traceback(dotted, module->file);
}

template <class R, bool Skip, class... K>
struct CapiSignature {
    static constexpr std::array<std::string_view, sizeof...(K) + 1> parts{
        std::string_view(K::capi)..., Skip ? std::string_view("int __pyx_skip_dispatch") : std::string_view()};
    template <class Put>
    static constexpr void write(Put &&put) {
        put(R::capi);
        put("(");
        bool first = true;
        for (std::string_view s : parts) {
            if (s.empty()) continue;
            if (!first) put(", ");
            put(s);
            first = false;
        }
        put(")");
    }
    static constexpr size_t length() {
        size_t n = 0;
        write([&](std::string_view s) { n += s.size(); });
        return n;
    }
    static constexpr std::array<char, length() + 1> text = [] {
        std::array<char, length() + 1> out{};
        size_t i = 0;
        write([&](std::string_view s) {
            for (char ch : s) out[i++] = ch;
        });
        return out;
    }();
};

template <const auto &Op, class T = std::remove_cvref_t<decltype(Op)>>
struct Generated;

template <const auto &Op, class R, auto Body, class... K>
struct Generated<Op, Operation<R, Body, K...>> {
    static constexpr bool returns_int = std::is_same_v<R, ReturnsInt>;

    // Out of line and without arguments, so the hot path keeps no registers for it.
    [[gnu::cold, gnu::noinline]] static int traceback() {
        op_traceback(Op.module, Op.name);
        return -1;
    }

    // The body, adding this operation's entry when it fails (a def operation
    // adds it in its Python function only).
    template <class... Extra>
    [[gnu::always_inline]] static inline int call(pass_t<K>... args, Extra... extra) {
        QB_ASSERT(!PyErr_Occurred());  // no body starts with an exception pending
        if (QB_LIKELY(Body(args..., extra...) == 0)) return 0;
        QB_ASSERT(PyErr_Occurred());   // a failing body says why
        if constexpr (Op.kind != OpKind::def) return traceback();
        return -1;
    }

    template <class... Tail>
    static auto native(typename K::C... args, Tail...) {
        if constexpr (std::is_same_v<R, ReturnsInt>) {
            int out = -1;
            return call(args..., &out) == 0 ? out : -1;
        } else if constexpr (std::is_same_v<R, ReturnsNone>) {
            return call(args...) == 0 ? Py_NewRef(Py_None) : nullptr;
        } else {
            (void)call(args...);
        }
    }

    static constexpr const char *signature =
        CapiSignature<R, Op.kind == OpKind::cpdef, K...>::text.data();

    static constexpr auto entry() {
        if constexpr (Op.kind == OpKind::cpdef) {
            return &native<int>;
        } else {
            return &native<>;
        }
    }

    static inline constinit const Params params = [] {
        Params p{Op.name, {}, static_cast<int>(sizeof...(K)), static_cast<int>(sizeof...(K))};
        for (size_t i = 0; i < sizeof...(K); ++i) p.names[i] = Op.names[i];
        return p;
    }();

    template <size_t... I>
    [[gnu::always_inline]] static inline PyObject *run(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                                                      std::index_sequence<I...>) {
        if constexpr (sizeof...(K) == 0) {
            (void)args;
            if (!parse_no_args(Op.name, nargs, kwnames)) return nullptr;
            if (call() < 0 || QB_UNLIKELY(PyErr_Occurred() != nullptr)) return nullptr;
            Py_RETURN_NONE;
        } else {
            PyObject *a[sizeof...(K)] = {};
            if (!parse_args(params, args, nargs, kwnames, a)) return nullptr;
            std::tuple<typename K::C...> c{};
            if (!(K::refuse_none(a[I], Op.names[I]) && ...) || !(K::convert(a[I], std::get<I>(c)) && ...) ||
                !(K::check(a[I], Op.names[I]) && ...))
                return nullptr;
            if constexpr (returns_int) {
                int out = -1;
                if (call(std::get<I>(c)..., &out) < 0 || QB_UNLIKELY(PyErr_Occurred() != nullptr)) return nullptr;
                return PyLong_FromLong(out);
            } else {
                if (call(std::get<I>(c)...) < 0 || QB_UNLIKELY(PyErr_Occurred() != nullptr)) return nullptr;
                Py_RETURN_NONE;
            }
        }
    }

    static PyObject *python(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
        PyObject *r = run(args, nargs, kwnames, std::index_sequence_for<K...>{});
        if (QB_UNLIKELY(r == nullptr)) traceback();
        return r;
    }
};

// The body of a twin: the other operation, with its traceback entry.
template <const auto &Other, class T = std::remove_cvref_t<decltype(Other)>>
struct Forward;

template <const auto &Other, auto Body, class... K>
struct Forward<Other, Operation<ReturnsVoid, Body, K...>> {
    static int body(pass_t<K>... args) { return Generated<Other>::call(args...); }
    static constexpr auto make(const char *name, OpKind kind) {
        return Operation<ReturnsVoid, &body, K...>{Other.module, name, kind, Other.names};
    }
};

}  // namespace detail

// An operation with the parameters of `Other` whose body calls `Other`.
template <const auto &Other>
constexpr auto twin(const char *name, OpKind kind) {
    return detail::Forward<Other>::make(name, kind);
}

// Calls the body of `Op` from another body, with Op's traceback entry on failure.
template <const auto &Op, class... A>
[[gnu::always_inline]] inline int call(A &&...args) {
    return detail::Generated<Op>::call(std::forward<A>(args)...);
}

// The row of the native function table for `Op` (not a constant: the address
// is cast to the table's common type).
template <const auto &Op>
CapiEntry capi_row() {
    static_assert(Op.kind != OpKind::def, "a def operation has no native entry");
    using G = detail::Generated<Op>;
    return {Op.name, G::signature, reinterpret_cast<void (*)()>(G::entry())};
}

// The function table row of `Op`'s Python function.
template <const auto &Op>
constexpr FunctionDef function_row() {
    static_assert(Op.kind != OpKind::native, "a native operation has no Python function");
    using G = detail::Generated<Op>;
    return {Op.name, G::python, Op.arity ? &G::params : nullptr, kModuleFunction};
}

}  // namespace qbrt
