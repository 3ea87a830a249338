// Pickling of Cache: the state tuple is (cache, cache_default[, instance dict]),
// guarded by the layout checksums that stored pickles carry.
#include <cstddef>
#include "methods.hpp"

namespace qubacache {

namespace {

const qbrt::PickleField kFields[] = {
    {qbrt::FieldKind::ExactDict, offsetof(CacheObject, cache), nullptr},
    {qbrt::FieldKind::ExactDict, offsetof(CacheObject, cache_default), nullptr},
};

const qbrt::PickleLayout kLayout{{0x4587fbe, 0x61ef62e, 0xe829c4c}, "cache, cache_default", kFields, 2};

}  // namespace

PyObject *reduce_body(CacheObject *self) {
    return qbrt::pickle_reduce(qbrt::as_object(self), kLayout, S.core.dict, S.core.builtins, K.g_unpickle);
}

int setstate_body(CacheObject *self, PyObject *state) {
    qbrt::Ref done = qbrt::Ref::steal(qbrt::pickle_setstate(qbrt::as_object(self), state, kLayout));
    return done ? 0 : -1;
}

PyObject *unpickle_body(PyObject *type, PyObject *checksum, PyObject *state) {
    return qbrt::pickle_unpickle(&Cache_Type, type, checksum, state, kLayout);
}

}  // namespace qubacache
