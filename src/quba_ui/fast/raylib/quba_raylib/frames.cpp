// init_raylib_pointers and the frame calls begin_drawing / end_drawing.
#include "bridge.hpp"

namespace quba_raylib {

// Loads raylib function addresses from a Python dict into the shared table S.rl, and calls two of
// its entries to open and close a frame. The native functions return void, so a failure travels
// only as the pending Python exception, which each py_ wrapper tests after its call. A frame call
// first checks that its own slot has been filled.
void init_raylib_pointers(PyObject *pointers, int) {
    static PyObject *keys[14];
    if (pointers == Py_None) {
        PyErr_SetString(PyExc_TypeError, "'NoneType' object is not iterable");
        QB_TB("init_raylib_pointers");
        return;
    }
    // EntryTable holds nothing but pointers, in the order of kEntryNames, so it can be indexed as
    // an array: row 2 writes _c_BeginBlendMode.
    auto *slots = reinterpret_cast<void **>(&S.rl);
    for (int row = 0; row < 14; ++row) {
        if (!keys[row] && !(keys[row] = PyUnicode_InternFromString(kEntryNames[row]))) break;
        PyObject *value = PyDict_GetItemWithError(pointers, keys[row]);
        if (!value) {
            // A key absent from the dict is no error: its slot keeps its present address, so a
            // later dict may replace just some entries.
            if (PyErr_Occurred()) break;
            continue;
        }
        Py_INCREF(value);  // its __int__ may run code that drops it from the dict
        uint64_t address = qbrt::as_size_t(value);
        Py_DECREF(value);
        // Stops before the store, so this slot and those after it stay as they were, while earlier
        // rows keep their new addresses.
        if (qbrt::int_failed(address)) break;
        slots[row] = reinterpret_cast<void *>(static_cast<uintptr_t>(address));
    }
    // Both a finished loop and each break arrive here; the pending exception tells them apart.
    if (PyErr_Occurred()) QB_TB("init_raylib_pointers");
}

void begin_drawing(int) {
    if (!QB_NEED(BeginDrawing)) return QB_TB("begin_drawing");
    S.rl._c_BeginDrawing();
}

void end_drawing(int) {
    if (!QB_NEED(EndDrawing)) return QB_TB("end_drawing");
    S.rl._c_EndDrawing();
}

PyObject *py_init_raylib_pointers(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    const qbrt::Params &params = sig::init_raylib_pointers;
    PyObject *a[1] = {};
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    if (!qbrt::arg_type_ok(a[0], &PyDict_Type, true, "pointers", true)) goto error;
    init_raylib_pointers(a[0], 1);
    if (PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("init_raylib_pointers");
    return nullptr;
}

PyObject *py_begin_drawing(PyObject *, PyObject *const *, Py_ssize_t nargs, PyObject *kwnames) {
    if (!qbrt::parse_no_args("begin_drawing", nargs, kwnames)) goto error;
    begin_drawing(1);
    if (PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("begin_drawing");
    return nullptr;
}

PyObject *py_end_drawing(PyObject *, PyObject *const *, Py_ssize_t nargs, PyObject *kwnames) {
    if (!qbrt::parse_no_args("end_drawing", nargs, kwnames)) goto error;
    end_drawing(1);
    if (PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("end_drawing");
    return nullptr;
}

}  // namespace quba_raylib
