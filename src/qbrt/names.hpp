// Interned names, made at module start from one table per module.
//
// One spelling across the modules: an interned name is `str_<text>` with the
// text's leading and trailing underscores dropped ("__enter__" -> str_enter,
// "_member_map_" -> str_member_map, "" -> str_empty); a module global read by
// name at each use (GlobalName) is `g_<text>`.
#pragma once
#include <Python.h>
#include <array>
#include <cstddef>
#include "globals.hpp"

namespace qbrt {

// One row: where the name goes and its text. A GlobalName gets its hash too.
struct NameRow {
    PyObject **slot;
    const char *text;
    GlobalName *global = nullptr;

    constexpr NameRow(PyObject *&s, const char *t) : slot(&s), text(t) {}
    constexpr NameRow(GlobalName &g, const char *t) : slot(&g.name), text(t), global(&g) {}
};

// Interns the rows whose slot is still empty: all of them or, on failure,
// none (those made are released and -1 returned), so a later start that
// finds a slot filled may trust it.
template <size_t N>
inline int intern_all(const NameRow *rows) {
    PyObject *made[N] = {};
    for (size_t i = 0; i < N; ++i) {
        if (*rows[i].slot) continue;
        made[i] = PyUnicode_InternFromString(rows[i].text);
        if (!made[i]) {
            for (size_t j = 0; j < i; ++j) Py_XDECREF(made[j]);
            return -1;
        }
    }
    for (size_t i = 0; i < N; ++i) {
        if (!made[i]) continue;
        *rows[i].slot = made[i];
        if (rows[i].global) rows[i].global->hash = PyObject_Hash(made[i]);  // a str's: cannot fail
    }
    return 0;
}

template <size_t N>
inline int intern_all(const NameRow (&rows)[N]) {
    return intern_all<N>(&rows[0]);
}

template <size_t N>
inline int intern_all(const std::array<NameRow, N> &rows) {
    return intern_all<N>(rows.data());
}

}  // namespace qbrt
