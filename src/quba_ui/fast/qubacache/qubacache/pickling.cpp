// Pickling of Cache: the state tuple is (cache, cache_default[, instance dict]),
// guarded by the layout checksums that stored pickles carry.
#include "qubacache.hpp"

namespace qubacache {

namespace {

const qbrt::PickleField kFields[] = {
    {qbrt::FieldKind::ExactDict, offsetof(CacheObject, cache), nullptr},
    {qbrt::FieldKind::ExactDict, offsetof(CacheObject, cache_default), nullptr},
};

}  // namespace

qbrt::PickleLayout pickle_layout{{0x4587fbe, 0x61ef62e, 0xe829c4c}, "cache, cache_default", kFields, 2};

PyObject *py_reduce(PyObject *self, PyObject *const *, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *r = nullptr;
    if (qbrt::parse_no_args("__reduce__", nargs, kwnames) &&
        (r = qbrt::pickle_reduce(self, pickle_layout, S.globals, S.core.builtins, S.g_unpickle)))
        return r;
    QB_TB("Cache.__reduce__");
    return nullptr;
}

PyObject *py_setstate(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    const qbrt::Params &params = sig::setstate;
    PyObject *a[1] = {};
    PyObject *r = nullptr;
    if (qbrt::parse_args(params, args, nargs, kwnames, a) && (r = qbrt::pickle_setstate(self, a[0], pickle_layout)))
        return r;
    QB_TB("Cache.__setstate__");
    return nullptr;
}

PyObject *py_unpickle(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    const qbrt::Params &params = sig::unpickle;
    PyObject *a[3] = {};
    PyObject *r = nullptr;
    if (qbrt::parse_args(params, args, nargs, kwnames, a) &&
        (r = qbrt::pickle_unpickle(&Cache_Type, a[0], a[1], a[2], pickle_layout)))
        return r;
    QB_TB("__pyx_unpickle_Cache");
    return nullptr;
}

}  // namespace qubacache
