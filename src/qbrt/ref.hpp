// Owning reference handle.
//
// Rules of use:
//  - a raw PyObject* is always borrowed;
//  - Ref::steal(p) takes over a new reference (p may be null: an error result);
//  - Ref::borrow(p) adds a reference of its own;
//  - copying increfs, moving empties the source, release() hands the reference out,
//    adopt(p) replaces the held reference by the new reference p, taken over.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <utility>

namespace qbrt {

class Ref {
public:
    Ref() noexcept = default;
    static Ref steal(PyObject *p) noexcept { return Ref(p); }
    static Ref borrow(PyObject *p) noexcept { return Ref(Py_XNewRef(p)); }

    Ref(const Ref &o) noexcept : p_(Py_XNewRef(o.p_)) {}
    Ref(Ref &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref &operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    PyObject *get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    PyObject *release() noexcept { return std::exchange(p_, nullptr); }
    // Replaces the held reference by a stolen one (null: none); the old one
    // goes after the swap.
    void adopt(PyObject *stolen) noexcept { Py_XSETREF(p_, stolen); }

private:
    explicit Ref(PyObject *p) noexcept : p_(p) {}
    PyObject *p_ = nullptr;
};

// Replaces an owned field (borrowed value, new reference taken); the old value
// is released only after the field holds the new one.
inline void set_field(PyObject *&field, PyObject *value) noexcept {
    Py_XSETREF(field, Py_XNewRef(value));
}

// Replaces an owned field by a new reference, taken over; false (the field
// unchanged) when it is null, an error result.
inline bool adopt_field(PyObject *&field, PyObject *stolen) noexcept {
    if (!stolen) return false;
    Py_XSETREF(field, stolen);
    return true;
}

}  // namespace qbrt
