// Properties as declarations: a getter body and an optional setter body,
// whose getset accessors add the "Class.name.__get__" / "__set__" traceback
// entries when they fail.
#pragma once
#include <Python.h>
#include <cstddef>
#include <type_traits>
#include "python_function.hpp"

namespace qbrt {

// ---- properties ----

enum class OnDelete {
    store_none,  // `del obj.x` stores None (the setter gets None)
    refuse,      // NotImplementedError("__del__"), as a property without a deleter
};

// property<get>(Class, "name") and property<get, set>(Class, "name", on_delete):
// a getter body PyObject *(Record *) (a new reference, or null) and a setter
// body int(Record *, PyObject *value); a failing accessor adds the entry
// "Class.name.__get__" or "Class.name.__set__".
template <auto Get, auto Set, class Record>
struct Property {
    const ModuleCore *module;
    const char *cls;
    const char *name;
    OnDelete on_delete;
};
template <auto Get, auto Set = nullptr, class Record>
constexpr Property<Get, Set, Record> property(const Class<Record> &cls, const char *name,
                                             OnDelete on_delete = OnDelete::store_none) {
    static_assert(std::is_same_v<decltype(Get), PyObject *(*)(Record *)>, "a getter body is PyObject *(Record *)");
    static_assert(std::is_same_v<decltype(Set), std::nullptr_t> ||
                      std::is_same_v<decltype(Set), int (*)(Record *, PyObject *)>,
                  "a setter body is int(Record *, PyObject *value)");
    return {cls.module, cls.name, name, on_delete};
}

namespace detail {

template <const auto &P, class T = std::remove_cvref_t<decltype(P)>>
struct Accessors;

template <const auto &P, auto Get, auto Set, class Record>
struct Accessors<P, Property<Get, Set, Record>> {
    static constexpr bool settable = !std::is_same_v<decltype(Set), std::nullptr_t>;

    [[gnu::cold, gnu::noinline]] static void traceback(const char *which) {
        char name[128];
        PyOS_snprintf(name, sizeof name, "%s.%s", P.name, which);
        op_traceback(P.module, P.cls, name);
    }
    static PyObject *get(PyObject *o, void *) {
        PyObject *r = Get(as<Record>(o));
        QB_ASSERT_CONVENTION(!r);
        if (QB_UNLIKELY(!r)) traceback("__get__");
        return r;
    }
    static int set(PyObject *o, PyObject *value, void *) {
        if (!value) {
            if (P.on_delete == OnDelete::refuse) {
                PyErr_SetString(PyExc_NotImplementedError, "__del__");
                return -1;
            }
            value = Py_None;
        }
        if constexpr (settable) {
            if (QB_LIKELY(Set(as<Record>(o), value) == 0)) return 0;
        }
        traceback("__set__");
        return -1;
    }
};

}  // namespace detail

// The class's getset row of property P.
template <const auto &P>
constexpr PyGetSetDef getset_row() {
    using A = detail::Accessors<P>;
    if constexpr (A::settable)
        return {P.name, &A::get, &A::set, nullptr, nullptr};
    else
        return {P.name, &A::get, nullptr, nullptr, nullptr};
}

}  // namespace qbrt
