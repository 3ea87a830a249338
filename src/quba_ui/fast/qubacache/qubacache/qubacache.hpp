// Internal header of the keyed cache module: module state, the Cache type and
// its native entries, and the bodies of the Python-visible methods. Each .cpp
// of this folder holds one concern; module.cpp starts the module.
#pragma once
#include <Python.h>
#include "qb_cache.hpp"
#include "qbrt/qbrt.hpp"

namespace qubacache {

#define QB_MODULE "quba_ui.fast.qubacache.qubacache"
inline constexpr const char *kModule = QB_MODULE;
inline constexpr const char *kFile = "quba_ui/fast/qubacache/qubacache.cpp";


struct State {
    qbrt::ModuleCore core{"qubacache", kModule, kFile};
    // The dict globals are read from. Unlike core.dict it survives a failed
    // start, so methods left on the (static) class then fail with NameError
    // instead of reading through a null dict.
    PyObject *globals = nullptr;
    qbrt::GlobalName g_CacheType, g_unpickle;
    PyObject *str_members = nullptr, *str_values = nullptr, *str_copy = nullptr, *str_member_map = nullptr,
             *str_getitem = nullptr, *str_hash = nullptr;
    PyObject *empty_tuple = nullptr;
    // Member-name fast path: enum.EnumType and the attributes member-name
    // access goes through; `enum_checked` vouches for the metaclass.
    PyTypeObject *enum_meta = nullptr;
    PyObject *enum_members_attr = nullptr;
    PyObject *enum_getitem_attr = nullptr;
    qbrt::TypeTagGuard enum_checked;
    // Enum member hash shortcut: Enum.__hash__ is `return hash(self._name_)`;
    // a key class whose __hash__ resolves to it (`hash_checked`, the last
    // class found so) is hashed by its member name without running Python
    // code. What that rests on beyond the class: the function keeps its code
    // (`enum_hash_code`, compared at each use) and `hash` in it still means
    // the builtin (a watcher on its globals and builtins drops
    // `hash_checked` when either rebinds the name).
    PyObject *enum_hash = nullptr;       // the function, or null: no shortcut
    PyObject *enum_hash_code = nullptr;  // its __code__ when captured
    PyObject *builtin_hash = nullptr;    // builtins.hash
    PyObject *str_name = nullptr, *str_hash_name = nullptr;
    qbrt::TypeTagGuard hash_checked;
};
extern State S;

extern PyTypeObject Cache_Type;
extern CacheVTable vtable;
extern qbrt::PickleLayout pickle_layout;

// New reference to the global CacheType, or null with NameError.
inline PyObject *cache_type() { return qbrt::lookup_global(S.globals, S.core.builtins, S.g_CacheType); }

// Exception of class `exc` whose only argument is `arg` (a tuple stays whole).
QB_COLD void raise_with_arg(PyObject *exc, PyObject *arg);

// ---- cache.cpp: the type and the default store ----
int build_default_store(CacheObject *self);  // 0, or -1 with both fields untouched
CacheObject *new_cache();                     // slot 6
bool enum_meta_revalidate(PyTypeObject *meta);
// True when `ct` is a class of the stock EnumType, so that `__members__` and
// `ct[name]` both read `ct._member_map_` (through type's own attribute
// lookup) and member-name access may read it directly.
inline bool enum_fast_path(PyObject *ct) {
    PyTypeObject *meta = Py_TYPE(ct);
    if (meta != S.enum_meta) return false;
    if (QB_LIKELY(S.enum_checked.valid(meta))) return true;
    return enum_meta_revalidate(meta);
}
int capture_enum_meta();
// Whether `hash` in the captured Enum.__hash__ still means builtins.hash
// (false with the error set when asking failed).
bool hash_name_is_builtin();
int install_getattr_hook();

// ---- access.cpp ----
PyObject *cache_subscript(PyObject *self, PyObject *key);
PyObject *cache_sq_item(PyObject *self, Py_ssize_t index);
PyObject *c_get(CacheObject *self, PyObject *type);
void c_set(CacheObject *self, PyObject *type, PyObject *value);
PyObject *c_get_or_set_val(CacheObject *self, PyObject *type, PyObject *value);
PyObject *c_get_or_exec(CacheObject *self, PyObject *type, PyObject *func);

// ---- clearing.cpp ----
void c_clear(CacheObject *self);
void c_clear_selected(CacheObject *self, PyObject *blacklist, PyObject *whitelist);

// ---- parameters of the Python-visible functions: their parsers and the
// method table (module.cpp) read the same rows ----
namespace sig {
inline const qbrt::Params get{"get", {"type"}, 1, 1};
inline const qbrt::Params set{"set", {"type", "value"}, 2, 2};
inline const qbrt::Params get_or_set_val{"get_or_set_val", {"type", "value"}, 2, 2};
inline const qbrt::Params get_or_exec{"get_or_exec", {"type", "func"}, 2, 2};
inline const qbrt::Params getattr{"__getattr__", {"type"}, 1, 1};
inline const qbrt::Params clear_selected{"clear_selected", {"blacklist", "whitelist"}, 2, 0};
inline const qbrt::Params deepcopy{"__deepcopy__", {"memo"}, 1, 1};
inline const qbrt::Params setstate{"__setstate__", {"__pyx_state"}, 1, 1};
inline const qbrt::Params unpickle{"__pyx_unpickle_Cache", {"__pyx_type", "__pyx_checksum", "__pyx_state"}, 3, 3};
}  // namespace sig

// ---- bodies of the Python-visible methods and functions (qbrt::Impl) ----
#define QB_PYMETHOD(name) PyObject *py_##name(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
QB_PYMETHOD(get);
QB_PYMETHOD(set);
QB_PYMETHOD(get_or_set_val);
QB_PYMETHOD(get_or_exec);
QB_PYMETHOD(getattr);
QB_PYMETHOD(clear);
QB_PYMETHOD(clear_selected);
QB_PYMETHOD(copy);
QB_PYMETHOD(deepcopy);
QB_PYMETHOD(reduce);
QB_PYMETHOD(setstate);
QB_PYMETHOD(unpickle);
#undef QB_PYMETHOD

}  // namespace qubacache
