// Resetting and duplicating a whole store: clear, clear_selected, copy and
// __deepcopy__.
#include "methods.hpp"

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
    qbrt::Ref members = qbrt::Ref::steal(PyObject_GetAttr(ct.get(), K.str_members));
    if (!members) return nullptr;
    qbrt::Ref values = qbrt::Ref::steal(PyObject_CallMethodNoArgs(members.get(), K.str_values));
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

int clear_body(CacheObject *self) { return reset_from_default(self); }

int c_clear_selected_body(CacheObject *self, PyObject *blacklist, PyObject *whitelist) {
    return reset_selected(self, blacklist, whitelist);
}

// A false value of any type means "not given"; only a true one must be a list.
int clear_selected_body(CacheObject *self, PyObject *blacklist_arg, PyObject *whitelist_arg) {
    qbrt::Ref blacklist = qbrt::Ref::borrow(blacklist_arg), whitelist = qbrt::Ref::borrow(whitelist_arg);
    int truth = qbrt::as_truth(blacklist.get());
    if (truth < 0 || (!truth && !(blacklist = qbrt::Ref::steal(PyList_New(0))))) return -1;
    truth = qbrt::as_truth(whitelist.get());
    if (truth < 0 || (!truth && !(whitelist = qbrt::Ref::steal(all_members())))) return -1;
    if (!PyList_CheckExact(blacklist.get())) {
        qbrt::raise_expected("list", blacklist.get());
        return -1;
    }
    if (!PyList_CheckExact(whitelist.get())) {
        qbrt::raise_expected("list", whitelist.get());
        return -1;
    }
    return reset_selected(self, blacklist.get(), whitelist.get());
}

PyObject *copy_body(CacheObject *self) { return make_copy(self); }

// Honours a subclass's `copy`: the method is looked up on the object.
PyObject *deepcopy_body(CacheObject *self, PyObject *) {
    return PyObject_CallMethodNoArgs(qbrt::as_object(self), K.str_copy);
}

}  // namespace qubacache
