// The shader family on QbShader objects: native entries for sibling modules
// and the Python functions over them, plus the two array setters that send a
// whole uniform array in one raylib call. The record is copied from the
// object's fields, so nothing about the shader can fail.
#include <new>
#include <stdexcept>
#include "bridge.hpp"

namespace quba_raylib {

namespace {

inline Shader record_of(const QbShaderObject *s) { return Shader{s->id, s->locs}; }

// ---- bodies of the native entries: 0, or -1 with the error set ----

int get_qbshader_location_impl(QbShaderObject *shader, PyObject *name, int *location) {
    if (query_shader_location(record_of(shader), name, location) == 0) return 0;
    QB_TB("get_qbshader_location");
    return -1;
}

int set_qbshader_value_impl(QbShaderObject *shader, int loc_index, PyObject *value, int uniform_type) {
    if (send_shader_value(record_of(shader), loc_index, value, uniform_type) == 0) return 0;
    QB_TB("set_qbshader_value");
    return -1;
}

int set_qbshader_value_vec2_qbvec_impl(QbShaderObject *shader, int loc_index, PyObject *value) {
    if (send_shader_vec2_attrs(record_of(shader), loc_index, value) == 0) return 0;
    QB_TB("set_qbshader_value_vec2_qbvec");
    return -1;
}

int set_qbshader_value_vec2_tuple_impl(QbShaderObject *shader, int loc_index, PyObject *value) {
    if (send_shader_vec2_tuple(record_of(shader), loc_index, value) == 0) return 0;
    QB_TB("set_qbshader_value_vec2_tuple");
    return -1;
}

int set_qbshader_value_vec4_tuple_impl(QbShaderObject *shader, int loc_index, PyObject *value) {
    if (send_shader_vec4_tuple(record_of(shader), loc_index, value) == 0) return 0;
    QB_TB("set_qbshader_value_vec4_tuple");
    return -1;
}

int set_qbshader_value_float_impl(QbShaderObject *shader, int loc_index, float value) {
    if (send_shader_scalar(record_of(shader), loc_index, &value, 0) == 0) return 0;
    QB_TB("set_qbshader_value_float");
    return -1;
}

int set_qbshader_value_int_impl(QbShaderObject *shader, int loc_index, int value) {
    if (send_shader_scalar(record_of(shader), loc_index, &value, 4) == 0) return 0;
    QB_TB("set_qbshader_value_int");
    return -1;
}

// An empty array sends nothing, so it needs no raylib slot either.
template <class T>
int send_array(QbShaderObject *shader, int loc_index, const std::vector<T> &values, int uniform_type) {
    if (values.empty()) return 0;
    if (!QB_NEED(SetShaderValueV)) return -1;
    S.rl._c_SetShaderValueV(record_of(shader), loc_index, values.data(), uniform_type,
                            static_cast<int>(values.size()));
    return 0;
}

int set_qbshader_value_vec4_v_impl(QbShaderObject *shader, int loc_index, const std::vector<Vector4> &values) {
    if (send_array(shader, loc_index, values, 3) == 0) return 0;
    QB_TB("set_qbshader_value_vec4_v");
    return -1;
}

int set_qbshader_value_float_v_impl(QbShaderObject *shader, int loc_index, const std::vector<float> &values) {
    if (send_array(shader, loc_index, values, 0) == 0) return 0;
    QB_TB("set_qbshader_value_float_v");
    return -1;
}

// ---- building the arrays from Python objects ----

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

PyObject *vec4_keys[4];  // "x", "y", "z", "w", interned on first use

bool vec4_keys_ready() {
    static const char *const names[4] = {"x", "y", "z", "w"};
    if (QB_LIKELY(vec4_keys[3] != nullptr)) return true;
    for (int i = 0; i < 4; ++i)
        if (!vec4_keys[i] && !(vec4_keys[i] = PyUnicode_InternFromString(names[i]))) return false;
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
    for (int i = 0; i < 4; ++i) {
        PyObject *key = vec4_keys[i];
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

// The array from `values`: room reserved once from its length hint, exact lists
// (length re-read at every step, as converting an element may change it) and
// tuples walked by index, anything else iterated. The first failing element
// ends it. Returns 0, or -1 with the error set; no C++ exception leaves.
template <class T>
int build_array(PyObject *values, std::vector<T> &out) noexcept {
    try {
        Py_ssize_t hint = PyObject_LengthHint(values, 0);
        if (hint < 0) return -1;
        if (hint > 0) {
            // What reserve() would throw, without a C++ throw on a path a
            // caller's __length_hint__ can reach.
            if (static_cast<size_t>(hint) > out.max_size()) {
                PyErr_SetString(PyExc_RuntimeError, "vector::reserve");
                return -1;
            }
            out.reserve(static_cast<size_t>(hint));
        }
        T element{};
        if (PyList_CheckExact(values)) {
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values); ++i) {
                qbrt::Ref item = qbrt::Ref::borrow(PyList_GET_ITEM(values, i));
                if (!element_of(item.get(), &element)) return -1;
                out.push_back(element);
            }
        } else if (PyTuple_CheckExact(values)) {
            const Py_ssize_t n = PyTuple_GET_SIZE(values);
            for (Py_ssize_t i = 0; i < n; ++i) {
                if (!element_of(PyTuple_GET_ITEM(values, i), &element)) return -1;
                out.push_back(element);
            }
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
                if (!element_of(item.get(), &element)) return -1;
                out.push_back(element);
            }
        }
        return 0;
    } catch (const std::length_error &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unexpected C++ exception while building a uniform array");
    }
    return -1;
}

// shader None is refused before any argument is converted; the entries read
// its fields unchecked.
inline bool shader_not_none(PyObject *shader) {
    if (QB_LIKELY(shader != Py_None)) return true;
    qbrt::raise_arg_none("shader");
    return false;
}

inline bool shader_type_ok(PyObject *shader) { return qbrt::arg_type_ok(shader, S.QbShader, false, "shader", false); }

inline QbShaderObject *as_qbshader(PyObject *o) { return reinterpret_cast<QbShaderObject *>(o); }

// (shader, loc_index, value) on a QbShader with `value` of a declared class:
// the vector setters differ only in that class and in the entry.
template <int (*Impl)(QbShaderObject *, int, PyObject *)>
inline PyObject *vector_setter(const qbrt::Params &params, const char *dotted, PyTypeObject *type, bool exact,
                               PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *a[3] = {};
    if (qbrt::parse_args(params, args, nargs, kwnames, a) && shader_not_none(a[0])) {
        int32_t loc_index = qbrt::as_i32(a[1]);
        if (!qbrt::int_failed(loc_index) && shader_type_ok(a[0]) &&
            qbrt::arg_type_ok(a[2], type, true, "value", exact) && Impl(as_qbshader(a[0]), loc_index, a[2]) == 0 &&
            !PyErr_Occurred())
            Py_RETURN_NONE;
    }
    qbrt::add_traceback(dotted, kFile);
    return nullptr;
}

}  // namespace

// ---- native entries (the native function table) ----

PyObject *begin_qbshader_mode(QbShaderObject *shader) {
    if (!QB_NEED(BeginShaderMode)) {
        QB_TB("begin_qbshader_mode");
        return nullptr;
    }
    S.rl._c_BeginShaderMode(record_of(shader));
    if (QB_UNLIKELY(PyErr_Occurred() != nullptr)) {  // what raylib left pending
        QB_TB("begin_qbshader_mode");
        return nullptr;
    }
    Py_RETURN_NONE;
}

int get_qbshader_location(QbShaderObject *shader, PyObject *name, int) {
    int location = -1;
    return get_qbshader_location_impl(shader, name, &location) == 0 ? location : -1;
}

void set_qbshader_value(QbShaderObject *shader, int loc_index, PyObject *value, int uniform_type, int) {
    (void)set_qbshader_value_impl(shader, loc_index, value, uniform_type);
}

void set_qbshader_value_vec2_qbvec(QbShaderObject *shader, int loc_index, QbVector2Object *value, int) {
    (void)set_qbshader_value_vec2_qbvec_impl(shader, loc_index, reinterpret_cast<PyObject *>(value));
}

void set_qbshader_value_vec2_tuple(QbShaderObject *shader, int loc_index, PyObject *value, int) {
    (void)set_qbshader_value_vec2_tuple_impl(shader, loc_index, value);
}

void set_qbshader_value_vec4_tuple(QbShaderObject *shader, int loc_index, PyObject *value, int) {
    (void)set_qbshader_value_vec4_tuple_impl(shader, loc_index, value);
}

void set_qbshader_value_vec4_v(QbShaderObject *shader, int loc_index, std::vector<Vector4> values, int) {
    (void)set_qbshader_value_vec4_v_impl(shader, loc_index, values);
}

void set_qbshader_value_float_v(QbShaderObject *shader, int loc_index, std::vector<float> values, int) {
    (void)set_qbshader_value_float_v_impl(shader, loc_index, values);
}

void set_qbshader_value_float(QbShaderObject *shader, int loc_index, float value, int) {
    (void)set_qbshader_value_float_impl(shader, loc_index, value);
}

void set_qbshader_value_int(QbShaderObject *shader, int loc_index, int value, int) {
    (void)set_qbshader_value_int_impl(shader, loc_index, value);
}

// ---- Python functions: natively typed parameters first, in order, then the
// shader's type test, then the object-typed value. An exception that raylib
// leaves pending is the call's failure. ----

QB_PYFUNC(get_qbshader_location) {
    const qbrt::Params &params = sig::get_qbshader_location;
    PyObject *a[2] = {};
    int location = -1;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a) || !shader_not_none(a[0]) || !shader_type_ok(a[0]) ||
        !qbrt::arg_type_ok(a[1], &PyUnicode_Type, true, "name", true) ||
        get_qbshader_location_impl(as_qbshader(a[0]), a[1], &location) < 0)
        goto error;
    return PyLong_FromLong(location);
error:
    QB_TB("get_qbshader_location");
    return nullptr;
}

QB_PYFUNC(set_qbshader_value) {
    const qbrt::Params &params = sig::set_qbshader_value;
    PyObject *a[4] = {};
    int32_t loc_index, uniform_type;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a) || !shader_not_none(a[0])) goto error;
    loc_index = qbrt::as_i32(a[1]);
    if (qbrt::int_failed(loc_index)) goto error;
    uniform_type = qbrt::as_i32(a[3]);
    if (qbrt::int_failed(uniform_type) || !shader_type_ok(a[0]) ||
        !qbrt::arg_type_ok(a[2], &PyTuple_Type, true, "value", true) ||
        set_qbshader_value_impl(as_qbshader(a[0]), loc_index, a[2], uniform_type) < 0 || PyErr_Occurred())
        goto error;
    Py_RETURN_NONE;
error:
    QB_TB("set_qbshader_value");
    return nullptr;
}

QB_PYFUNC(set_qbshader_value_vec2_qbvec) {
    const qbrt::Params &params = sig::set_qbshader_value_vec2_qbvec;
    return vector_setter<set_qbshader_value_vec2_qbvec_impl>(params, QB_DOTTED("set_qbshader_value_vec2_qbvec"),
                                                           S.QbVector2, false, args, nargs, kwnames);
}

QB_PYFUNC(set_qbshader_value_vec2_tuple) {
    const qbrt::Params &params = sig::set_qbshader_value_vec2_tuple;
    return vector_setter<set_qbshader_value_vec2_tuple_impl>(params, QB_DOTTED("set_qbshader_value_vec2_tuple"),
                                                           &PyTuple_Type, true, args, nargs, kwnames);
}

QB_PYFUNC(set_qbshader_value_vec4_tuple) {
    const qbrt::Params &params = sig::set_qbshader_value_vec4_tuple;
    return vector_setter<set_qbshader_value_vec4_tuple_impl>(params, QB_DOTTED("set_qbshader_value_vec4_tuple"),
                                                           &PyTuple_Type, true, args, nargs, kwnames);
}

QB_PYFUNC(set_qbshader_value_vec4_v) {
    const qbrt::Params &params = sig::set_qbshader_value_vec4_v;
    PyObject *a[3] = {};
    int32_t loc_index;
    std::vector<Vector4> values;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a) || !shader_not_none(a[0])) goto error;
    loc_index = qbrt::as_i32(a[1]);
    if (qbrt::int_failed(loc_index) || !vec4_keys_ready() || build_array(a[2], values) < 0 ||
        !shader_type_ok(a[0]) || set_qbshader_value_vec4_v_impl(as_qbshader(a[0]), loc_index, values) < 0 ||
        PyErr_Occurred())
        goto error;
    Py_RETURN_NONE;
error:
    QB_TB("set_qbshader_value_vec4_v");
    return nullptr;
}

QB_PYFUNC(set_qbshader_value_float_v) {
    const qbrt::Params &params = sig::set_qbshader_value_float_v;
    PyObject *a[3] = {};
    int32_t loc_index;
    std::vector<float> values;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a) || !shader_not_none(a[0])) goto error;
    loc_index = qbrt::as_i32(a[1]);
    if (qbrt::int_failed(loc_index) || build_array(a[2], values) < 0 || !shader_type_ok(a[0]) ||
        set_qbshader_value_float_v_impl(as_qbshader(a[0]), loc_index, values) < 0 || PyErr_Occurred())
        goto error;
    Py_RETURN_NONE;
error:
    QB_TB("set_qbshader_value_float_v");
    return nullptr;
}

QB_PYFUNC(set_qbshader_value_float) {
    const qbrt::Params &params = sig::set_qbshader_value_float;
    PyObject *a[3] = {};
    int32_t loc_index;
    double value;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a) || !shader_not_none(a[0])) goto error;
    loc_index = qbrt::as_i32(a[1]);
    if (qbrt::int_failed(loc_index)) goto error;
    value = qbrt::as_double(a[2]);
    if (qbrt::double_failed(value) || !shader_type_ok(a[0]) ||
        set_qbshader_value_float_impl(as_qbshader(a[0]), loc_index, static_cast<float>(value)) < 0 ||
        PyErr_Occurred())
        goto error;
    Py_RETURN_NONE;
error:
    QB_TB("set_qbshader_value_float");
    return nullptr;
}

QB_PYFUNC(set_qbshader_value_int) {
    const qbrt::Params &params = sig::set_qbshader_value_int;
    PyObject *a[3] = {};
    int32_t loc_index, value;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a) || !shader_not_none(a[0])) goto error;
    loc_index = qbrt::as_i32(a[1]);
    if (qbrt::int_failed(loc_index)) goto error;
    value = qbrt::as_i32(a[2]);
    if (qbrt::int_failed(value) || !shader_type_ok(a[0]) ||
        set_qbshader_value_int_impl(as_qbshader(a[0]), loc_index, value) < 0 || PyErr_Occurred())
        goto error;
    Py_RETURN_NONE;
error:
    QB_TB("set_qbshader_value_int");
    return nullptr;
}

}  // namespace quba_raylib
