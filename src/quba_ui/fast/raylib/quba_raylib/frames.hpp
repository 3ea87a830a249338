// init_raylib_pointers and the frame calls begin_drawing / end_drawing.
#pragma once
#include "bridge.hpp"

namespace quba_raylib {

// Rows are filled in table order; the first failure stops: earlier rows keep
// their new addresses, the failing one and the rest their old contents.
inline int init_raylib_pointers_impl(PyObject *pointers) {
    if (pointers == Py_None) {
        PyErr_SetString(PyExc_TypeError, "'NoneType' object is not iterable");
        return -1;
    }
    auto *slots = reinterpret_cast<void **>(&S.rl);
    for (size_t row = 0; row < kRaylibFunctions; ++row) {
        PyObject *value = PyDict_GetItemWithError(pointers, K.str_entry[row]);
        if (!value) {
            if (PyErr_Occurred()) return -1;
            continue;
        }
        Py_INCREF(value);  // its __int__ may run code that drops it from the dict
        uint64_t address = qbrt::as_size_t(value);
        Py_DECREF(value);
        if (qbrt::int_failed(address)) return -1;
        slots[row] = reinterpret_cast<void *>(static_cast<uintptr_t>(address));
    }
    return 0;
}
inline constexpr auto init_raylib_pointers =
    qbrt::op<init_raylib_pointers_impl>(kOps, "init_raylib_pointers", cpdef, param<DictOrNone>("pointers"));

inline constexpr auto begin_drawing =
    qbrt::op<raylib_body<&EntryTable::_c_BeginDrawing>>(kOps, "begin_drawing", cpdef);
inline constexpr auto end_drawing = qbrt::op<raylib_body<&EntryTable::_c_EndDrawing>>(kOps, "end_drawing", cpdef);

}  // namespace quba_raylib
