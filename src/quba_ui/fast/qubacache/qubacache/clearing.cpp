// Resetting and duplicating a whole store: clear, clear_selected, copy and
// __deepcopy__.
#include "qubacache.hpp"

namespace qubacache {

namespace {

// The copies hold the dict they copy: copying compares colliding keys, and a
// key's __eq__ may rebind the field that was its only owner.
int reset_from_default(CacheObject *self) {
    if (self->cache_default == Py_None) {
        qbrt::raise_none_has_no_attribute("copy");
        return -1;
    }
    qbrt::Ref source = qbrt::Ref::borrow(self->cache_default);
    PyObject *fresh = PyDict_Copy(source.get());
    if (!fresh) return -1;
    Py_SETREF(self->cache, fresh);
    return 0;
}

// Works on the dict and the key snapshot taken at the start, whatever the
// containment tests (arbitrary __eq__) do to `cache` meanwhile.
int reset_selected(CacheObject *self, PyObject *blacklist, PyObject *whitelist) {
    if (self->cache == Py_None) {
        qbrt::raise_not_subscriptable_none();
        return -1;
    }
    qbrt::Ref cache = qbrt::Ref::borrow(self->cache);
    qbrt::Ref keys = qbrt::Ref::steal(PyDict_Keys(cache.get()));
    if (!keys) return -1;
    const Py_ssize_t n = PyList_GET_SIZE(keys.get());
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *key = PyList_GET_ITEM(keys.get(), i);
        int r = PySequence_Contains(blacklist, key);
        if (r < 0) return -1;
        if (r) continue;
        r = PySequence_Contains(whitelist, key);
        if (r < 0) return -1;
        if (r && PyDict_SetItem(cache.get(), key, Py_None) < 0) return -1;
    }
    return 0;
}

// list(CacheType.__members__.values())
PyObject *all_members() {
    qbrt::Ref ct = qbrt::Ref::steal(cache_type());
    if (!ct) return nullptr;
    qbrt::Ref members = qbrt::Ref::steal(PyObject_GetAttr(ct.get(), S.str_members));
    if (!members) return nullptr;
    qbrt::Ref values = qbrt::Ref::steal(PyObject_CallMethodNoArgs(members.get(), S.str_values));
    if (!values) return nullptr;
    return PySequence_List(values.get());
}

// A new Cache holding a copy of this one's live store.
PyObject *make_copy(CacheObject *self) {
    qbrt::Ref result = qbrt::Ref::steal(PyObject_CallNoArgs(reinterpret_cast<PyObject *>(&Cache_Type)));
    if (!result) return nullptr;
    if (self->cache == Py_None) {
        qbrt::raise_none_has_no_attribute("copy");
        return nullptr;
    }
    qbrt::Ref source = qbrt::Ref::borrow(self->cache);
    PyObject *live = PyDict_Copy(source.get());
    if (!live) return nullptr;
    Py_SETREF(qbrt::as<CacheObject>(result.get())->cache, live);
    return result.release();
}

}  // namespace

void c_clear(CacheObject *self) {
    if (reset_from_default(self) < 0) QB_TB("Cache.c_clear");
}

void c_clear_selected(CacheObject *self, PyObject *blacklist, PyObject *whitelist) {
    if (reset_selected(self, blacklist, whitelist) < 0) QB_TB("Cache.c_clear_selected");
}

PyObject *py_clear(PyObject *self, PyObject *const *, Py_ssize_t nargs, PyObject *kwnames) {
    if (qbrt::parse_no_args("clear", nargs, kwnames) && reset_from_default(qbrt::as<CacheObject>(self)) == 0)
        Py_RETURN_NONE;
    QB_TB("Cache.clear");
    return nullptr;
}

PyObject *py_clear_selected(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    const qbrt::Params &params = sig::clear_selected;
    PyObject *a[2] = {Py_None, Py_None};
    qbrt::Ref blacklist, whitelist;
    int truth;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    blacklist = qbrt::Ref::borrow(a[0]);
    whitelist = qbrt::Ref::borrow(a[1]);
    // A false value of any type means "not given"; only a true one must be a list.
    if ((truth = qbrt::as_truth(blacklist.get())) < 0) goto error;
    if (!truth && !(blacklist = qbrt::Ref::steal(PyList_New(0)))) goto error;
    if ((truth = qbrt::as_truth(whitelist.get())) < 0) goto error;
    if (!truth && !(whitelist = qbrt::Ref::steal(all_members()))) goto error;
    if (!PyList_CheckExact(blacklist.get())) {
        qbrt::raise_expected("list", blacklist.get());
        goto error;
    }
    if (!PyList_CheckExact(whitelist.get())) {
        qbrt::raise_expected("list", whitelist.get());
        goto error;
    }
    if (reset_selected(qbrt::as<CacheObject>(self), blacklist.get(), whitelist.get()) == 0) Py_RETURN_NONE;
error:
    QB_TB("Cache.clear_selected");
    return nullptr;
}

PyObject *py_copy(PyObject *self, PyObject *const *, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *r = nullptr;
    if (qbrt::parse_no_args("copy", nargs, kwnames) && (r = make_copy(qbrt::as<CacheObject>(self)))) return r;
    QB_TB("Cache.copy");
    return nullptr;
}

// Honours a subclass's `copy`: the method is looked up on the object.
PyObject *py_deepcopy(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    const qbrt::Params &params = sig::deepcopy;
    PyObject *a[1] = {};
    PyObject *r = nullptr;
    if (qbrt::parse_args(params, args, nargs, kwnames, a) && (r = PyObject_CallMethodNoArgs(self, S.str_copy)))
        return r;
    QB_TB("Cache.__deepcopy__");
    return nullptr;
}

}  // namespace qubacache
