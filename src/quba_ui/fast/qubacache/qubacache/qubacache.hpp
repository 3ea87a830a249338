// Internal header of the keyed cache module: module state, the Cache class's
// declaration context and the helpers its concern files share. Each .cpp of
// this folder holds one concern; the members are declared, each once, in
// methods.hpp; module.cpp starts the module.
#pragma once
#include <Python.h>
#include "qb_cache.hpp"
#include "qbrt/property.hpp"
#include "qbrt/qbrt.hpp"
#include "qbrt/state.hpp"

namespace qubacache {

#define QB_MODULE "quba_ui.fast.qubacache.qubacache"
inline constexpr const char *kModule = QB_MODULE;
inline constexpr const char *kFile = "quba_ui/fast/qubacache/qubacache.cpp";

using qbrt::Held;

// Made once for the process (module.cpp).
struct Constants {
    Held<> str_members, str_values, str_copy, str_member_map, str_getitem, str_hash, str_name, str_hash_name,
        str_getattr;
    qbrt::GlobalName g_CacheType, g_unpickle;
};

// A dict watcher, removed with its handle.
class Watcher {
public:
    constexpr Watcher() noexcept = default;
    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;
    Watcher(Watcher &&o) noexcept : id_(std::exchange(o.id_, -1)) {}
    Watcher &operator=(Watcher &&o) noexcept {
        reset();
        id_ = std::exchange(o.id_, -1);
        return *this;
    }
    ~Watcher() { reset(); }
    // A new watcher calling `callback`; false with the error set when none is free.
    bool add(PyDict_WatchCallback callback) {
        reset();
        id_ = PyDict_AddWatcher(callback);
        return id_ >= 0;
    }
    int id() const { return id_; }

private:
    void reset() {
        if (id_ >= 0) PyDict_ClearWatcher(std::exchange(id_, -1));
    }
    int id_ = -1;
};

// Made by each start (cache.cpp, from the enum module CacheType comes with);
// a failed start resets them.
struct Imports {
    // Member-name fast path: enum.EnumType and the attributes member-name
    // access goes through; `enum_checked` vouches for the metaclass.
    Held<PyTypeObject> enum_meta;
    Held<> enum_members_attr, enum_getitem_attr;
    qbrt::TypeTagGuard enum_checked;
    // Enum member hash shortcut: Enum.__hash__ is `return hash(self._name_)`;
    // a key class whose __hash__ resolves to it (`hash_checked`, the last
    // class found so) is hashed by its member name without running Python
    // code. What that rests on beyond the class: the function keeps its code
    // (`enum_hash_code`, compared at each use) and `hash` in it still means
    // the builtin (`hash_watcher` on its globals and builtins drops
    // `hash_checked` when either rebinds the name).
    Held<> enum_hash;       // the function, or null: no shortcut
    Held<> enum_hash_code;  // its __code__ when captured
    Held<> builtin_hash;    // builtins.hash
    Watcher hash_watcher;
    qbrt::TypeTagGuard hash_checked;
};

using State = qbrt::ModuleState<Constants, Imports>;
extern State S;
inline constexpr Constants &K = S.constants.value;
inline constexpr Imports &I = S.imports.value;

extern PyTypeObject Cache_Type;
extern CacheVTable vtable;
inline constexpr qbrt::Class<CacheObject> kClass{&S.core, "Cache", &Cache_Type};

// New reference to the global CacheType, or null with NameError.
inline PyObject *cache_type() { return qbrt::lookup_global(S.core.dict, S.core.builtins, K.g_CacheType); }

// Exception of class `exc` whose only argument is `arg` (a tuple stays whole).
QB_COLD void raise_with_arg(PyObject *exc, PyObject *arg);

// ---- cache.cpp: the store and the enumeration shortcuts ----
int build_default_store(CacheObject *self);  // 0, or -1 with both fields untouched
bool enum_meta_revalidate(PyTypeObject *meta);
// True when `ct` is a class of the stock EnumType, so that `__members__` and
// `ct[name]` both read `ct._member_map_` (through type's own attribute
// lookup) and member-name access may read it directly.
inline bool enum_fast_path(PyObject *ct) {
    PyTypeObject *meta = Py_TYPE(ct);
    if (meta != I.enum_meta.get()) return false;
    if (QB_LIKELY(I.enum_checked.valid(meta))) return true;
    return enum_meta_revalidate(meta);
}
int capture_enum();
int install_getattr_hook();
// Whether `hash` in the captured Enum.__hash__ still means builtins.hash
// (false with the error set when asking failed).
bool hash_name_is_builtin();

}  // namespace qubacache
