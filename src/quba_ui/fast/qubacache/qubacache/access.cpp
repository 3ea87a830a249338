// Reading and writing entries: get, set, the memoising reads, member-name
// access and subscription, as native entries and as Python methods.
//
// `cache` is held by a strong reference across every dict operation: a key's
// __hash__ or __eq__, or a replaced value's finaliser, may run code that
// rebinds `cache` and would otherwise free the dict under the lookup.
#include "methods.hpp"

namespace qubacache {

namespace {

// hash(member) of an enumeration whose __hash__ is Enum's own: hash(self._name_).
Py_hash_t member_hash(PyObject *key) {
    PyObject *name = PyObject_GetAttr(key, K.str_name);
    if (!name) return -1;
    Py_hash_t h = PyObject_Hash(name);
    Py_DECREF(name);
    return h;
}

// Enum.__hash__ as captured: its own code (`hash` in it is watched).
inline bool enum_hash_intact() { return PyFunction_GET_CODE(I.enum_hash.get()) == I.enum_hash_code.get(); }

QB_COLD Py_hash_t key_hash_slow(PyObject *key) {
    PyTypeObject *t = Py_TYPE(key);
    if (I.enum_hash && qbrt::TypeTagGuard::has_tag(t) && qbrt::type_lookup(t, K.str_hash) == I.enum_hash.get() &&
        enum_hash_intact()) {
        if (hash_name_is_builtin()) {
            I.hash_checked.remember(t);
            return member_hash(key);
        }
        if (PyErr_Occurred()) return -1;
    }
    return PyObject_Hash(key);
}

inline Py_hash_t key_hash(PyObject *key) {
    if (PyUnicode_CheckExact(key)) {
        Py_hash_t h = qbrt::str_cached_hash(key);
        if (QB_LIKELY(h != -1)) return h;
        return PyObject_Hash(key);
    }
    PyTypeObject *t = Py_TYPE(key);
    // the class (and so every base, Enum included) is unchanged since it was
    // checked, and so is what Enum.__hash__ reads beyond it
    if (I.hash_checked.valid(t) && QB_LIKELY(enum_hash_intact())) return member_hash(key);
    return key_hash_slow(key);
}

// New reference to dict[key], or null with KeyError(key) or the lookup's error.
// The caller holds `dict` for the duration.
inline PyObject *dict_item(PyObject *dict, PyObject *key, Py_hash_t hash) {
    PyObject *value = qbrt::dict_get_known_hash(dict, key, hash);
    Py_XINCREF(value);
    if (QB_UNLIKELY(!value) && !PyErr_Occurred()) raise_with_arg(PyExc_KeyError, key);
    return value;
}

// cache[key] as Python evaluates it: `cache` is read before the key is hashed.
// The hash is handed back for a store that follows.
inline PyObject *lookup(CacheObject *self, PyObject *key, Py_hash_t &hash) {
    PyObject *cache = self->cache;
    if (QB_UNLIKELY(cache == Py_None)) {
        qbrt::raise_not_subscriptable_none();
        return nullptr;
    }
    Py_INCREF(cache);
    hash = key_hash(key);
    PyObject *value = QB_LIKELY(hash != -1) ? dict_item(cache, key, hash) : nullptr;
    Py_DECREF(cache);
    return value;
}

// cache[key]: a new reference, or null with KeyError or the lookup's error.
inline PyObject *read_entry(CacheObject *self, PyObject *key) {
    Py_hash_t hash;
    return lookup(self, key, hash);
}

// cache[key] = value; 0 or -1.
inline int store_entry(CacheObject *self, PyObject *key, PyObject *value) {
    PyObject *cache = self->cache;
    if (QB_UNLIKELY(cache == Py_None)) {
        qbrt::raise_not_subscriptable_none();
        return -1;
    }
    Py_INCREF(cache);
    Py_hash_t hash = key_hash(key);
    int r = QB_LIKELY(hash != -1) ? qbrt::dict_set_known_hash(cache, key, value, hash) : -1;
    Py_DECREF(cache);
    return r;
}

QB_COLD PyObject *fill_entry(CacheObject *self, PyObject *key, Py_hash_t hash, PyObject *fill_value) {
    // The fill may have rebound `cache`: store into, and read from, what is there now.
    PyObject *cache = self->cache;
    if (cache == Py_None) {
        qbrt::raise_not_subscriptable_none();
        return nullptr;
    }
    Py_INCREF(cache);
    int r = qbrt::dict_set_known_hash(cache, key, fill_value, hash);
    Py_DECREF(cache);
    if (r < 0) return nullptr;
    cache = self->cache;
    if (cache == Py_None) {
        qbrt::raise_not_subscriptable_none();
        return nullptr;
    }
    Py_INCREF(cache);
    PyObject *value = dict_item(cache, key, hash);
    Py_DECREF(cache);
    return value;
}

// What fills an empty entry: the value given, or what calling it returns.
enum class Fill { Value, Call };

// The memoising read. A filled entry is answered by the one lookup that found it.
template <Fill How>
inline PyObject *read_or_fill(CacheObject *self, PyObject *key, PyObject *source) {
    Py_hash_t hash;
    PyObject *value = lookup(self, key, hash);
    if (QB_LIKELY(value != Py_None)) return value;  // filled, or null with the error
    Py_DECREF(value);
    if constexpr (How == Fill::Call) {
        qbrt::Ref fill = qbrt::Ref::steal(PyObject_CallNoArgs(source));
        if (!fill) return nullptr;
        return fill_entry(self, key, hash, fill.get());
    } else {
        return fill_entry(self, key, hash, source);
    }
}

QB_COLD void raise_not_cache_key() {
    PyErr_SetString(PyExc_TypeError, "The key for cache access must be of type CacheType");
}

// The entry of the CacheType member called `name` (Cache.__getattr__).
PyObject *entry_by_name(CacheObject *self, PyObject *name) {
    qbrt::Ref ct = qbrt::Ref::steal(cache_type());
    if (QB_UNLIKELY(!ct)) return nullptr;
    if (QB_LIKELY(enum_fast_path(ct.get()))) {
        // Held: a non-str key of the map with the name's hash runs its __eq__,
        // which may replace `_member_map_` and free this one.
        qbrt::Ref map = qbrt::Ref::borrow(
            qbrt::type_lookup(reinterpret_cast<PyTypeObject *>(ct.get()), K.str_member_map));
        if (QB_LIKELY(map && PyDict_CheckExact(map.get()))) {
            PyObject *member = PyDict_GetItemWithError(map.get(), name);
            if (QB_UNLIKELY(!member)) {
                if (!PyErr_Occurred()) raise_with_arg(PyExc_AttributeError, name);
                return nullptr;
            }
            qbrt::Ref held = qbrt::Ref::borrow(member);
            return read_entry(self, member);
        }
    }
    qbrt::Ref members = qbrt::Ref::steal(PyObject_GetAttr(ct.get(), K.str_members));
    if (!members) return nullptr;
    int found = PySequence_Contains(members.get(), name);
    if (found <= 0) {
        if (found == 0) raise_with_arg(PyExc_AttributeError, name);
        return nullptr;
    }
    if (self->cache == Py_None) {
        qbrt::raise_not_subscriptable_none();
        return nullptr;
    }
    qbrt::Ref member = qbrt::Ref::steal(PyObject_GetItem(ct.get(), name));
    if (!member) return nullptr;
    return read_entry(self, member.get());
}

}  // namespace

// ---- bodies ----

PyObject *getitem_body(CacheObject *self, PyObject *key) {
    qbrt::Ref ct = qbrt::Ref::steal(cache_type());
    if (QB_UNLIKELY(!ct)) return nullptr;
    int ok = PyObject_IsInstance(key, ct.get());
    if (QB_UNLIKELY(ok <= 0)) {
        if (ok == 0) raise_not_cache_key();
        return nullptr;
    }
    return read_entry(self, key);
}

PyObject *get_body(CacheObject *self, PyObject *type) { return read_entry(self, type); }

int set_body(CacheObject *self, PyObject *type, PyObject *value) { return store_entry(self, type, value); }

PyObject *get_or_set_val_body(CacheObject *self, PyObject *type, PyObject *value) {
    return read_or_fill<Fill::Value>(self, type, value);
}

PyObject *get_or_exec_body(CacheObject *self, PyObject *type, PyObject *func) {
    return read_or_fill<Fill::Call>(self, type, func);
}

PyObject *getattr_body(CacheObject *self, PyObject *type) { return entry_by_name(self, type); }

}  // namespace qubacache
