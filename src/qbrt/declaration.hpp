// Declarations: what a module function, method, static method or __init__ is
// (its result, class, name, kind, parameters with their kinds and defaults,
// and body), checked against the body's types where it is written. What is
// generated from a declaration is operation.hpp's.
#pragma once
#include <Python.h>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "function.hpp"
#include "kinds.hpp"
#include "module.hpp"

namespace qbrt {

enum class OpKind {
    native,  // a native entry only (a row of the native function table, or a method-table slot)
    cpdef,   // a native entry with a dispatch flag, and a Python function over it
    def,     // a Python function only
};

// ---- what a body returns ----
// `body<A...>` is the body's type for parameters A...; `Entry` what the native
// entry returns.

struct ReturnsVoid {  // body: int(A...); entry: void; Python: None
    template <class... A>
    using body = int(A...);
    using Entry = void;
};
struct ReturnsInt {  // body: int(A..., int *out); entry: the int, -1 on failure; Python: int
    template <class... A>
    using body = int(A..., int *);
    using Entry = int;
};
struct ReturnsDouble {  // body: int(A..., double *out); entry: the double, 0.0 on failure; Python: float
    template <class... A>
    using body = int(A..., double *);
    using Entry = double;
};
struct ReturnsNone {  // body: int(A...); entry: None, or null on failure
    template <class... A>
    using body = int(A...);
    using Entry = PyObject *;
};
struct ReturnsObject {  // body: a new reference, or null; entry and Python: that object
    template <class... A>
    using body = PyObject *(A...);
    using Entry = PyObject *;
};
// The same; an override of the slot must return an instance of Type() or None.
template <PyTypeObject *(*Type)()>
struct ReturnsInstanceOrNone : ReturnsObject {
    static bool check_override(PyObject *r) {
        if (r == Py_None || PyObject_TypeCheck(r, Type())) return true;
        raise_cannot_convert(r, Type());
        return false;
    }
};
// The same, the Python function's answer a truth (a bool); the native entry
// gives its truth value (-1 on failure), and so does an override's result.
struct ReturnsTruth : ReturnsObject {
    using Entry = int;
};
// The same; the native entry hands the object out as its record.
template <class Record>
struct ReturnsRecord : ReturnsObject {
    using Entry = Record *;
};

// ---- where a declaration belongs ----

// A class of a module: its record type, the module, its name and its type.
template <class Record>
struct Class {
    const ModuleCore *module;
    const char *name;   // "QbRenderTexture": "Class." in qualified names and traceback entries
    PyTypeObject *type;
};

struct NoSelf {};  // module functions and static methods

// ---- parameter defaults ----
// A default is made by one of the makers below, each saying what it is: where
// its object lives (read at each call, and by __defaults__), what fills that
// slot when the function is made, and what the generated Python function
// (python_function.hpp) may take from it without a conversion or a test.
// Only the makers write its fields and only that function reads them.

namespace detail {
template <const auto &D, class T>
struct PythonFunction;
}  // namespace detail

class Default {
    PyObject *const *value;
    int (*make)() = nullptr;  // fills *value when the function is made: 0, or -1 with the error set
    // What a number kind makes of the default object, where it is fixed: that
    // very object is then taken as the number without converting it.
    long number = 0;
    bool has_number = false;
    // The same for a float kind.
    double real = 0.0;
    bool has_real = false;
    // The object is always one its kind takes as it is (exactly its class):
    // the module that makes it makes sure, so no call tests it again.
    bool exact = false;

    constexpr explicit Default(PyObject *const *slot) : value(slot) {}

    // What the checked builds ask once the function is made: a fixed number's
    // or float's object is that very number, as the calls take it.
    bool holds_its_number() const {
        PyObject *o = *value;
        if (has_number) {
            int overflow = 0;
            return (PyLong_CheckExact(o) || PyBool_Check(o)) && PyLong_AsLongAndOverflow(o, &overflow) == number &&
                   overflow == 0;
        }
        if (has_real)
            return PyFloat_CheckExact(o) &&
                   std::bit_cast<uint64_t>(PyFloat_AS_DOUBLE(o)) == std::bit_cast<uint64_t>(real);
        return true;
    }

    template <const auto &D, class T>
    friend struct detail::PythonFunction;
    friend constexpr Default object_default(PyObject *const *slot);
    friend constexpr Default number_default(PyObject *const *slot, long n);
    friend constexpr Default float_default(PyObject *const *slot, double x);
    friend constexpr Default read_at_start(PyObject *const *slot, int (*read)());
    friend constexpr Default taken_as_is(PyObject *const *slot);
};

// The object in `slot`, made at start (a constant, an import), converted and
// tested at each call as the same object passed would be.
constexpr Default object_default(PyObject *const *slot) { return Default(slot); }

// The int `n` in `slot`, which the module makes PyLong_FromLong(n) among its
// Constants: a number kind (Int32, Truth) takes that very object as `n`
// without converting it.
constexpr Default number_default(PyObject *const *slot, long n) {
    Default d(slot);
    d.number = n;
    d.has_number = true;
    return d;
}

// The float `x` in `slot`, which the module makes PyFloat_FromDouble(x) among
// its Constants, the same `x` to the bit (-0.0 is not 0.0): a float kind
// (Float64, Float32 narrowing it) takes that very object as `x` without
// converting it.
constexpr Default float_default(PyObject *const *slot, double x) {
    Default d(slot);
    d.real = x;
    d.has_real = true;
    return d;
}

// The object `read` puts in `slot` when the function is made (0, or -1 with
// the error set), e.g. Color.White as the package has it then; converted and
// tested at each call as the same object passed would be.
constexpr Default read_at_start(PyObject *const *slot, int (*read)()) {
    Default d(slot);
    d.make = read;
    return d;
}

// The object in `slot`, which the module makes exactly of its parameter's
// kind (e.g. by the class's own `new`): every road takes that very object
// untested, through an object kind's conversion only; any other object is
// tested as ever.
constexpr Default taken_as_is(PyObject *const *slot) {
    Default d(slot);
    d.exact = true;
    return d;
}

namespace detail {
inline PyObject *true_object = Py_True;
inline PyObject *false_object = Py_False;
inline PyObject *none_object = Py_None;
inline constexpr Default kTrue = number_default(&true_object, 1);
inline constexpr Default kFalse = number_default(&false_object, 0);
inline constexpr Default kNone = object_default(&none_object);
}  // namespace detail

// True or False, which the truth kind takes as 1 or 0. One for every module,
// so written in place: param<Truth>("flip", qbrt::truth_default(true)).
constexpr const Default &truth_default(bool v) { return v ? detail::kTrue : detail::kFalse; }

// None, converted and tested at each call as None passed would be; written in
// place as truth_default is.
constexpr const Default &none_default() { return detail::kNone; }

template <class K>
struct Param {
    const char *name;
    const Default *dflt = nullptr;
    bool has_default = false;  // (a constant expression may not compare dflt with null)
};
template <class K>
constexpr Param<K> param(const char *name) {
    return {name};
}
template <class K>
constexpr Param<K> param(const char *name, const Default &dflt) {
    return {name, &dflt, true};
}

// What a body takes for a parameter of kind K: its native value, or its
// record (kinds.hpp); large values by reference.
template <class K>
using pass_t = std::conditional_t<std::is_scalar_v<body_t<K>>, body_t<K>, const body_t<K> &>;

template <class R, auto Body, class Self, class... K>
struct Declaration {
    static constexpr size_t arity = sizeof...(K);
    const ModuleCore *module;
    const char *cls;  // the class's name for methods and static methods, else null
    const char *name;
    OpKind kind;
    int flags;  // of the Python function (FunctionFlags)
    std::array<const char *, arity> names;
    std::array<const Default *, arity> defaults;
    std::array<bool, arity> has_default;
    const char *annotations = nullptr;  // "name:type,..." for __annotations__
    PyTypeObject *type = nullptr;       // the class of a method (its overridable slot checks the instance)
    // Asked before the record kinds read their arguments (false with the
    // error set), e.g. that the library function the body calls is there, so
    // that its absence is the first error; `reader` adds the traceback entry
    // of the declaration that reads (a twin's other), null: this one's.
    bool (*ready)() = nullptr;
    void (*reader)() = nullptr;
    bool has_ready = false;  // (testing a pointer is no constant under UBSan)
    bool has_reader = false;

    // __annotations__ of the Python function.
    constexpr Declaration annotated(const char *spec) const {
        Declaration d = *this;
        d.annotations = spec;
        return d;
    }

    // `check` before any record is read (see `ready`).
    constexpr Declaration reads_after(bool (*check)()) const {
        static_assert((Reads<K> || ...), "only record kinds read after a check");
        Declaration d = *this;
        d.ready = check;
        d.has_ready = true;
        return d;
    }
};

namespace detail {

// Not constexpr: reaching it while a declaration is made at compile time is the error.
inline void a_parameter_without_a_default_follows_one_with_a_default() { __builtin_trap(); }

template <class R, auto Body, class Self, class... K>
struct BodyCheck {
    template <class... A>
    static constexpr bool takes() {
        return std::is_same_v<std::remove_pointer_t<decltype(Body)>, typename R::template body<A...>>;
    }
    static constexpr bool ok() {
        if constexpr (std::is_same_v<Self, NoSelf>)
            return takes<pass_t<K>...>();
        else
            return takes<Self *, pass_t<K>...>();
    }
};

template <class R, auto Body, class Self, class... K>
constexpr Declaration<R, Body, Self, K...> declare(const ModuleCore *module, const char *cls, const char *name,
                                                  OpKind kind, int flags, PyTypeObject *type, Param<K>... params) {
    static_assert(BodyCheck<R, Body, Self, K...>::ok(),
                  "the declared parameter kinds (and result) must match the body's parameter types (the "
                  "declaration is the 'constexpr' expansion named above)");
    Declaration<R, Body, Self, K...> d{module,          cls, name, kind, flags, {params.name...}, {params.dflt...},
                                       {params.has_default...}};
    d.type = type;
    // defaults only for the last parameters
    bool defaulted = false;
    for (bool has : d.has_default) {
        if (defaulted && !has) a_parameter_without_a_default_follows_one_with_a_default();
        defaulted = has;
    }
    return d;
}

}  // namespace detail

// op<body>(module, "name", kind, param<Kind>("a"), ...): a module function.
template <auto Body, class R = ReturnsVoid, class... K>
constexpr auto op(const ModuleCore &module, const char *name, OpKind kind, Param<K>... params) {
    return detail::declare<R, Body, NoSelf>(&module, nullptr, name, kind, kModuleFunction, nullptr, params...);
}

// method<body>(Class, "name", kind, param<Kind>("a"), ...): a method; its body
// takes the instance's record first. A cpdef method is an overridable slot.
template <auto Body, class R = ReturnsVoid, class Record, class... K>
constexpr auto method(const Class<Record> &cls, const char *name, OpKind kind, Param<K>... params) {
    return detail::declare<R, Body, Record>(cls.module, cls.name, name, kind, kMethod, cls.type, params...);
}

// static_method<body>(Class, "name", kind, ...): no instance; the Python
// function sits in the class dict wrapped in staticmethod.
template <auto Body, class R = ReturnsVoid, class Record, class... K>
constexpr auto static_method(const Class<Record> &cls, const char *name, OpKind kind, Param<K>... params) {
    return detail::declare<R, Body, NoSelf>(cls.module, cls.name, name, kind, kStaticMethod, cls.type, params...);
}

// init<body>(Class, param<Kind>("a"), ...): the class's __init__ (tp_init).
template <auto Body, class Record, class... K>
constexpr auto init(const Class<Record> &cls, Param<K>... params) {
    return detail::declare<ReturnsVoid, Body, Record>(cls.module, cls.name, "__init__", OpKind::def, kMethod,
                                                      cls.type, params...);
}

}  // namespace qbrt
