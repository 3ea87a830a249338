// Uniform arrays for the QbShader family: Python sequences and iterables
// become the contiguous array the array setters send in one raylib call.
#include <cstdint>
#include "qbshaders.hpp"

namespace quba_raylib {

namespace {

// One float of an array element: exact floats directly, anything else through
// Python's float conversion (which may run code that drops the item from its
// container, so it is held meanwhile). Returns false with the error set.
inline bool element_float(PyObject *item, float *out) {
    if (QB_LIKELY(PyFloat_CheckExact(item))) {
        *out = static_cast<float>(PyFloat_AS_DOUBLE(item));
        return true;
    }
    Py_INCREF(item);
    double d = qbrt::as_double(item);
    Py_DECREF(item);
    if (qbrt::double_failed(d)) return false;
    *out = static_cast<float>(d);
    return true;
}

// A missing key ends the conversion with ValueError, raised while the KeyError
// is being handled so that it becomes the ValueError's context.
QB_COLD void raise_missing_field(PyObject *key) {
    PyObject *key_error = PyErr_GetRaisedException();
    PyErr_Format(PyExc_ValueError, "No value specified for struct attribute '%U'", key);
    PyObject *value_error = PyErr_GetRaisedException();
    PyException_SetContext(value_error, key_error);  // steals key_error
    PyErr_SetRaisedException(value_error);
}

// An element read as a mapping with the keys x, y, z and w.
bool element_vec4(PyObject *item, Vector4 *out) {
    if (QB_UNLIKELY(!PyMapping_Check(item))) {
        qbrt::raise_expected("a mapping", item);
        return false;
    }
    float f[4] = {};
    const bool exact_dict = PyDict_CheckExact(item);
    PyObject *const keys[4] = {K.str_x, K.str_y, K.str_z, K.str_w};
    for (int i = 0; i < 4; ++i) {
        PyObject *key = keys[i];
        qbrt::Ref v;
        if (exact_dict) {
            v = qbrt::Ref::borrow(PyDict_GetItemWithError(item, key));
            if (!v && !PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key);
        } else {
            v = qbrt::Ref::steal(PyObject_GetItem(item, key));
        }
        if (!v) {
            if (PyErr_ExceptionMatches(PyExc_KeyError)) raise_missing_field(key);
            return false;
        }
        if (!element_float(v.get(), &f[i])) return false;
    }
    *out = Vector4{f[0], f[1], f[2], f[3]};
    return true;
}

bool element_of(PyObject *item, Vector4 *out) { return element_vec4(item, out); }
bool element_of(PyObject *item, float *out) { return element_float(item, out); }

// An element of a list, which code run by its conversion may take out of the
// list: held meanwhile (element_float holds what it converts itself, and an
// exact float needs no hold).
bool list_element(PyObject *item, Vector4 *out) {
    qbrt::Ref held = qbrt::Ref::borrow(item);
    return element_vec4(item, out);
}
bool list_element(PyObject *item, float *out) { return element_float(item, out); }

// The array from `values`: room reserved once from its length hint, exact lists
// (length re-read at every step, as converting an element may change it) and
// tuples walked by index, anything else iterated. The first failing element
// ends it. Returns 0, or -1 with the error set.
template <class T>
int build_array(PyObject *values, qbrt::Vec<T> &out) {
    Py_ssize_t hint = PyObject_LengthHint(values, 0);
    if (hint < 0) return -1;
    if (hint > 0) {
        // beyond what any array of T can index: refused as std::vector refuses it
        if (static_cast<size_t>(hint) > static_cast<size_t>(PTRDIFF_MAX) / sizeof(T)) {
            PyErr_SetString(PyExc_RuntimeError, "vector::reserve");
            return -1;
        }
        if (!out.reserve(static_cast<size_t>(hint))) return -1;
    }
    T element{};
    if (PyList_CheckExact(values)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values); ++i)
            if (!list_element(PyList_GET_ITEM(values, i), &element) || !out.push_back(element)) return -1;
    } else if (PyTuple_CheckExact(values)) {
        const Py_ssize_t n = PyTuple_GET_SIZE(values);
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!element_of(PyTuple_GET_ITEM(values, i), &element) || !out.push_back(element)) return -1;
    } else {
        qbrt::Ref it = qbrt::Ref::steal(PyObject_GetIter(values));
        if (!it) return -1;
        iternextfunc next = Py_TYPE(it.get())->tp_iternext;
        for (;;) {
            qbrt::Ref item = qbrt::Ref::steal(next(it.get()));
            if (!item) {
                if (PyErr_Occurred()) {
                    if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return -1;
                    PyErr_Clear();
                }
                break;
            }
            if (!element_of(item.get(), &element) || !out.push_back(element)) return -1;
        }
    }
    return 0;
}

}  // namespace

int build_vec4_array(PyObject *values, qbrt::Vec<Vector4> &out) { return build_array(values, out); }

int build_float_array(PyObject *values, qbrt::Vec<float> &out) { return build_array(values, out); }

}  // namespace quba_raylib
