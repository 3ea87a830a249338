// Every member of Cache, each declared once: its body (defined in the concern
// file named beside it), its name, kind and parameters. The Python functions,
// the method table's slots, the parsers and the traceback entries are
// generated from these (qbrt/operation.hpp); module.cpp lists the Python
// functions in their installation order and cache.cpp the slots in the
// table's order.
#pragma once
#include "qubacache.hpp"

namespace qubacache {

using qbrt::param;
using qbrt::ReturnsObject;
using qbrt::AnyObject, qbrt::AnyNotNone, qbrt::StrOrNone;
// A `def` operation is installed as a Python function through the row lists in module.cpp; a
// `native` one is reached through a method table slot or a type slot.
inline constexpr auto native = qbrt::OpKind::native, def = qbrt::OpKind::def;

// ---- cache.cpp: construction and the two fields ----

int init_body(CacheObject *self);
// Becomes `tp_init`. Until it runs both fields hold None, and running it again replaces both
// dicts.
inline constexpr auto init = qbrt::init<init_body>(kClass);

// Allocates an exact Cache and builds its default store directly, without going through `tp_init`.
PyObject *new_body();
inline constexpr auto new_ = qbrt::static_method<new_body, qbrt::ReturnsRecord<CacheObject>>(kClass, "new", native);

template <PyObject *CacheObject::*Field>
PyObject *get_field(CacheObject *self) {
    // Not null: allocation and the collector's clear both leave None in the field.
    return Py_NewRef(self->*Field);
}
// An exact dict or None.
template <PyObject *CacheObject::*Field>
int set_field(CacheObject *self, PyObject *value) {
    // Dict subclasses are refused because the bodies use the PyDict calls, which would bypass
    // their overrides.
    if (value != Py_None && !PyDict_CheckExact(value)) {
        qbrt::raise_expected("dict", value);
        return -1;
    }
    qbrt::set_field(self->*Field, value);
    return 0;
}
// Assigning this leaves the live entries alone until the next `clear` copies it.
inline constexpr auto cache_default_property =
    qbrt::property<get_field<&CacheObject::cache_default>, set_field<&CacheObject::cache_default>>(kClass,
                                                                                                  "cache_default");
// The getter hands out the live dict itself, so changes made through it show up in later reads.
inline constexpr auto cache_property =
    qbrt::property<get_field<&CacheObject::cache>, set_field<&CacheObject::cache>>(kClass, "cache");

// ---- access.cpp: entries ----

PyObject *get_body(CacheObject *self, PyObject *type);
// Unlike `cache[key]`, there is no check that the key is a CacheType member; an absent key raises
// KeyError.
inline constexpr auto get = qbrt::method<get_body, ReturnsObject>(kClass, "get", def, param<AnyNotNone>("type"));
inline constexpr auto c_get = qbrt::method<get_body, ReturnsObject>(kClass, "c_get", native, param<AnyObject>("type"));

// Adds the key if it is absent. Storing None marks the entry empty for the memoising reads.
int set_body(CacheObject *self, PyObject *type, PyObject *value);
inline constexpr auto set =
    qbrt::method<set_body>(kClass, "set", def, param<AnyObject>("type"), param<AnyObject>("value"));
inline constexpr auto c_set =
    qbrt::method<set_body>(kClass, "c_set", native, param<AnyObject>("type"), param<AnyObject>("value"));

// Only an entry holding None is filled; an absent key raises KeyError. With {A: None}, a call with
// (A, 5) stores and returns 5, and a later (A, 7) still returns 5.
PyObject *get_or_set_val_body(CacheObject *self, PyObject *type, PyObject *value);
inline constexpr auto get_or_set_val = qbrt::method<get_or_set_val_body, ReturnsObject>(
    kClass, "get_or_set_val", def, param<AnyObject>("type"), param<AnyObject>("value"));
inline constexpr auto c_get_or_set_val = qbrt::method<get_or_set_val_body, ReturnsObject>(
    kClass, "c_get_or_set_val", native, param<AnyObject>("type"), param<AnyObject>("value"));

// `func` is called without arguments, and only when the entry is None, so 0 or False count as
// filled. A None result leaves the entry empty and the next call runs `func` again; if it raises,
// nothing is stored.
PyObject *get_or_exec_body(CacheObject *self, PyObject *type, PyObject *func);
inline constexpr auto get_or_exec = qbrt::method<get_or_exec_body, ReturnsObject>(
    kClass, "get_or_exec", def, param<AnyNotNone>("type"), param<AnyNotNone>("func"));
inline constexpr auto c_get_or_exec = qbrt::method<get_or_exec_body, ReturnsObject>(
    kClass, "c_get_or_exec", native, param<AnyObject>("type"), param<AnyObject>("func"));

// Reached only after ordinary lookup fails, so a member sharing a method's name, such as `get`, is
// not found this way.
PyObject *getattr_body(CacheObject *self, PyObject *type);
inline constexpr auto getattr =
    qbrt::method<getattr_body, ReturnsObject>(kClass, "__getattr__", def, param<StrOrNone>("type"));

// cache[key] (mp_subscript), for a key that must be a CacheType member.
PyObject *getitem_body(CacheObject *self, PyObject *key);
inline constexpr auto getitem =
    qbrt::method<getitem_body, ReturnsObject>(kClass, "__getitem__", native, param<AnyObject>("key"));

// ---- clearing.cpp: whole stores ----

int clear_body(CacheObject *self);
// Rebinds `cache` to a shallow copy of `cache_default`; a dict obtained earlier keeps its old
// entries.
inline constexpr auto clear = qbrt::method<clear_body>(kClass, "clear", def);
inline constexpr auto c_clear = qbrt::method<clear_body>(kClass, "c_clear", native);

// Sets entries to None in place, whatever `cache_default` holds. The blacklist wins: with
// blacklist [A] and whitelist [A, B] only B is reset. An empty whitelist stands for all members.
int clear_selected_body(CacheObject *self, PyObject *blacklist, PyObject *whitelist);
inline constexpr auto clear_selected = qbrt::method<clear_selected_body>(
    kClass, "clear_selected", def, param<AnyObject>("blacklist", qbrt::none_default()),
    param<AnyObject>("whitelist", qbrt::none_default()));
// Takes both containers as they are: here an empty whitelist resets nothing.
int c_clear_selected_body(CacheObject *self, PyObject *blacklist, PyObject *whitelist);
inline constexpr auto c_clear_selected = qbrt::method<c_clear_selected_body>(
    kClass, "c_clear_selected", native, param<AnyObject>("blacklist"), param<AnyObject>("whitelist"));

// The result is a plain Cache even for a subclass instance. Its `cache_default` is newly built,
// not copied, and the values are shared.
PyObject *copy_body(CacheObject *self);
inline constexpr auto copy = qbrt::method<copy_body, ReturnsObject>(kClass, "copy", def);

// `memo` is ignored and the work goes to `copy`, so cached values are not duplicated by the stock
// method.
PyObject *deepcopy_body(CacheObject *self, PyObject *memo);
inline constexpr auto deepcopy =
    qbrt::method<deepcopy_body, ReturnsObject>(kClass, "__deepcopy__", def, param<AnyObject>("memo"));

// ---- pickling.cpp ----

PyObject *reduce_body(CacheObject *self);
inline constexpr auto reduce = qbrt::method<reduce_body, ReturnsObject>(kClass, "__reduce__", def);

int setstate_body(CacheObject *self, PyObject *state);
inline constexpr auto setstate =
    qbrt::method<setstate_body>(kClass, "__setstate__", def, param<AnyObject>("__pyx_state"));

// A module-level function, hence `S.core` in place of `kClass`; `reduce_body` refers to it through
// the global of this same name.
PyObject *unpickle_body(PyObject *type, PyObject *checksum, PyObject *state);
inline constexpr auto unpickle =
    qbrt::op<unpickle_body, ReturnsObject>(S.core, "__pyx_unpickle_Cache", def, param<AnyObject>("__pyx_type"),
                                           param<AnyObject>("__pyx_checksum"), param<AnyObject>("__pyx_state"));

}  // namespace qubacache
