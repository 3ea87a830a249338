// Module state as types. Each module keeps two structs:
//   Constants  interned names, numbers, constant tuples: made whole by one
//              function into a local, then published once for the process
//              (a failed start leaves them absent, and the next start makes
//              them all again);
//   Imports    sibling classes, bound functions, defaults read from other
//              modules: made by each start into owning handles; resetting the
//              struct is what a failed start undoes.
// Both live in static storage that is never destroyed (the interpreter may be
// gone when static destructors run).
//
// Rules of use: Held<T> owns one reference and hands out the raw pointer for
// use (borrowed); assigning a new reference releases the old one.
#pragma once
#include <Python.h>
#include <utility>
#include "containers.hpp"
#include "globals.hpp"

namespace qbrt {

template <class T = PyObject>
class Held {
public:
    constexpr Held() noexcept = default;
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    Held(Held &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Held &operator=(Held &&o) noexcept {
        T *old = std::exchange(p_, std::exchange(o.p_, nullptr));
        Py_XDECREF(reinterpret_cast<PyObject *>(old));
        return *this;
    }
    ~Held() { Py_XDECREF(reinterpret_cast<PyObject *>(p_)); }

    // Takes over a new reference (null allowed: an error result); false when null.
    bool adopt(T *stolen) noexcept {
        T *old = std::exchange(p_, stolen);
        Py_XDECREF(reinterpret_cast<PyObject *>(old));
        return p_ != nullptr;
    }
    bool adopt(PyObject *stolen) noexcept
        requires(!std::is_same_v<T, PyObject>)
    {
        return adopt(reinterpret_cast<T *>(stolen));
    }

    T *get() const noexcept { return p_; }
    operator T *() const noexcept { return p_; }
    T *operator->() const noexcept { return p_; }
    // Where the reference lives, for tables that read it (a default's value).
    constexpr T *const *slot() const noexcept { return &p_; }

private:
    T *p_ = nullptr;
};

// An interned name of a Constants struct.
template <class Constants>
struct NameOf {
    Held<> Constants::*member;
    const char *text;
};
// A global read by name at each use, with its interned name and hash.
template <class Constants>
struct GlobalOf {
    GlobalName Constants::*member;
    const char *text;
};

// Interns every row into `out` (a local being made); false with the error set.
template <class Constants, size_t N>
inline bool intern_names(Constants &out, const NameOf<Constants> (&rows)[N]) {
    for (const auto &row : rows)
        if (!(out.*row.member).adopt(PyUnicode_InternFromString(row.text))) return false;
    return true;
}

template <class Constants, size_t N>
inline bool intern_globals(Constants &out, const GlobalOf<Constants> (&rows)[N]) {
    for (const auto &row : rows)
        if (!(out.*row.member).init(row.text)) return false;
    return true;
}

// The state of one module: its core, its constants and its imports.
template <class Constants, class Imports>
struct ModuleState {
    ModuleCore core;
    Forever<Constants> constants{};
    Forever<Imports> imports{};

    // Runs `make` on a fresh Constants and publishes it when whole (once per
    // process); 0 or -1.
    int make_constants(int (*make)(Constants &)) {
        if (core.constants_made) return 0;
        Constants fresh{};
        if (make(fresh) < 0) return -1;
        *constants = std::move(fresh);
        return 0;
    }

    // What a failed start undoes.
    void drop_imports() { *imports = Imports{}; }
};

}  // namespace qbrt
