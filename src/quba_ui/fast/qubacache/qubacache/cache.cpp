// The Cache type: creation, collection, the two dict attributes, __init__ and
// the default store, the enumeration shortcuts' ingredients, and the attribute
// hook that sends names ordinary lookup did not find to Cache.__getattr__.
#include "methods.hpp"

namespace qubacache {

// The slots in the table's order (the binary interface).
CacheVTable vtable = {
    qbrt::slot<c_clear>(),          qbrt::slot<c_clear_selected>(), qbrt::slot<c_get>(),
    qbrt::slot<c_set>(),            qbrt::slot<c_get_or_set_val>(), qbrt::slot<c_get_or_exec>(),
    qbrt::slot<new_>(),
};

namespace {

// Allocation goes through object.__new__: it refuses abstract subclasses and
// gives a Python subclass's instance dict the inline layout that the
// interpreter's attribute and method-call specialisations need.
PyObject *cache_tp_new(PyTypeObject *type, PyObject *, PyObject *) {
    qbrt::Ref no_args = qbrt::Ref::steal(PyTuple_New(0));
    PyObject *o = no_args ? PyBaseObject_Type.tp_new(type, no_args.get(), nullptr) : nullptr;
    if (!o) return nullptr;
    CacheObject *self = qbrt::as<CacheObject>(o);
    self->vtab = &vtable;
    self->cache_default = Py_NewRef(Py_None);
    self->cache = Py_NewRef(Py_None);
    return o;
}

void cache_dealloc(PyObject *o) {
    qbrt::dealloc_object(o, cache_dealloc, [](PyObject *o) {
        CacheObject *self = qbrt::as<CacheObject>(o);
        Py_CLEAR(self->cache_default);
        Py_CLEAR(self->cache);
    });
}

int cache_traverse(PyObject *o, visitproc visit, void *arg) {
    CacheObject *self = qbrt::as<CacheObject>(o);
    Py_VISIT(self->cache_default);
    Py_VISIT(self->cache);
    return 0;
}

// The fields hold None afterwards, never null: every reader may rely on that.
int cache_gc_clear(PyObject *o) {
    CacheObject *self = qbrt::as<CacheObject>(o);
    Py_SETREF(self->cache_default, Py_NewRef(Py_None));
    Py_SETREF(self->cache, Py_NewRef(Py_None));
    return 0;
}

PyGetSetDef cache_getset[] = {
    qbrt::getset_row<cache_default_property>(),
    qbrt::getset_row<cache_property>(),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// cache[i] of an int index: the index as a key.
PyObject *cache_sq_item(PyObject *self, Py_ssize_t index) {
    qbrt::Ref key = qbrt::Ref::steal(PyLong_FromSsize_t(index));
    return key ? qbrt::binary_slot<getitem>()(self, key.get()) : nullptr;
}

PyMappingMethods cache_as_mapping = {nullptr, qbrt::binary_slot<getitem>(), nullptr};

PySequenceMethods cache_as_sequence = [] {
    PySequenceMethods m{};
    m.sq_item = cache_sq_item;
    return m;
}();

}  // namespace

PyTypeObject Cache_Type = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "quba_ui.fast.qubacache.qubacache.Cache";
    t.tp_basicsize = sizeof(CacheObject);
    t.tp_dealloc = cache_dealloc;
    t.tp_as_sequence = &cache_as_sequence;
    t.tp_as_mapping = &cache_as_mapping;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    t.tp_traverse = cache_traverse;
    t.tp_clear = cache_gc_clear;
    t.tp_getset = cache_getset;
    t.tp_init = qbrt::tp_init<init>();
    t.tp_new = cache_tp_new;
    t.tp_doc = "Cache()\n--\n\n";  // a signature, no docstring
    return t;
}();

QB_COLD void raise_with_arg(PyObject *exc, PyObject *arg) {
    PyObject *args = PyTuple_Pack(1, arg);
    if (!args) return;
    PyErr_SetObject(exc, args);
    Py_DECREF(args);
}

int build_default_store(CacheObject *self) {
    qbrt::Ref store = qbrt::Ref::steal(PyDict_New());
    if (!store) return -1;
    qbrt::Ref ct = qbrt::Ref::steal(cache_type());
    if (!ct) return -1;
    qbrt::Ref it = qbrt::Ref::steal(PyObject_GetIter(ct.get()));
    if (!it) return -1;
    while (PyObject *member = PyIter_Next(it.get())) {
        int r = PyDict_SetItem(store.get(), member, Py_None);
        Py_DECREF(member);
        if (r < 0) return -1;
    }
    if (PyErr_Occurred()) return -1;
    // Both made before either field changes, so a failure leaves both alone.
    qbrt::Ref live = qbrt::Ref::steal(PyDict_Copy(store.get()));
    if (!live) return -1;
    Py_SETREF(self->cache_default, store.release());
    Py_SETREF(self->cache, live.release());
    return 0;
}

int init_body(CacheObject *self) { return build_default_store(self); }

PyObject *new_body() {
    qbrt::Ref o = qbrt::Ref::steal(cache_tp_new(&Cache_Type, nullptr, nullptr));
    if (!o || build_default_store(qbrt::as<CacheObject>(o.get())) < 0) return nullptr;
    return o.release();
}

// ---- member-name fast path ----------------------------------------------------

QB_COLD bool enum_meta_revalidate(PyTypeObject *meta) {
    // The stock EnumType answers `__members__` and `[name]` from `_member_map_`
    // through type's own attribute lookup (no __getattribute__ or __getattr__
    // of its own); once that is confirmed again the current version tag
    // vouches for it.
    if (meta->tp_getattro != PyType_Type.tp_getattro ||
        qbrt::type_lookup(meta, K.str_members) != I.enum_members_attr.get() ||
        qbrt::type_lookup(meta, K.str_getitem) != I.enum_getitem_attr.get() ||
        qbrt::type_lookup(meta, K.str_member_map) != nullptr)
        return false;
    return I.enum_checked.remember(meta);
}

bool hash_name_is_builtin() {
    PyObject *f = I.enum_hash.get();
    PyObject *shadow = PyDict_GetItemWithError(PyFunction_GET_GLOBALS(f), K.str_hash_name);
    if (shadow || PyErr_Occurred()) return false;
    PyObject *builtin = PyDict_GetItemWithError(qbrt::function_builtins(f), K.str_hash_name);
    return !PyErr_Occurred() && builtin == I.builtin_hash.get();
}

namespace {

// A dict watcher on Enum.__hash__'s globals and builtins: any change that may
// rebind `hash` sends the next key through the full check again.
int hash_name_watcher(PyDict_WatchEvent event, PyObject *, PyObject *key, PyObject *) {
    if (event == PyDict_EVENT_ADDED || event == PyDict_EVENT_MODIFIED || event == PyDict_EVENT_DELETED) {
        if (!PyUnicode_Check(key) || PyUnicode_CompareWithASCIIString(key, "hash") != 0) return 0;
    }
    I.hash_checked = qbrt::TypeTagGuard{};
    return 0;
}

// The hash shortcut's ingredients, or none (null enum_hash) when one is
// missing or cannot be watched: keys are then hashed the ordinary way.
int capture_enum_hash(PyObject *enum_cls) {
    if (!PyType_Check(enum_cls)) return 0;
    PyObject *hash = qbrt::type_lookup(reinterpret_cast<PyTypeObject *>(enum_cls), K.str_hash);
    if (!hash || !PyFunction_Check(hash)) return 0;
    qbrt::Ref func = qbrt::Ref::borrow(hash);
    // the stock body, `return hash(self._name_)`: one argument, those two names
    PyObject *code = PyFunction_GET_CODE(hash);
    PyObject *names = qbrt::code_names(code);
    if (qbrt::code_argcount(code) != 1 || !PyTuple_Check(names) || PyTuple_GET_SIZE(names) != 2 ||
        PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(names, 0), "hash") != 0 ||
        PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(names, 1), "_name_") != 0)
        return 0;
    qbrt::Ref builtins = qbrt::Ref::steal(PyImport_ImportModule("builtins"));
    if (!builtins) return -1;
    qbrt::Ref builtin_hash = qbrt::Ref::steal(PyObject_GetAttr(builtins.get(), K.str_hash_name));
    if (!builtin_hash) return -1;
    if (!PyDict_Check(PyFunction_GET_GLOBALS(hash)) || !PyDict_Check(qbrt::function_builtins(hash))) return 0;
    Watcher watcher;
    if (!watcher.add(hash_name_watcher)) {
        PyErr_Clear();  // every watcher taken: no shortcut
        return 0;
    }
    if (PyDict_Watch(watcher.id(), PyFunction_GET_GLOBALS(hash)) < 0 ||
        PyDict_Watch(watcher.id(), qbrt::function_builtins(hash)) < 0)
        return -1;
    I.hash_watcher = std::move(watcher);
    I.enum_hash_code.adopt(Py_NewRef(PyFunction_GET_CODE(hash)));
    I.builtin_hash.adopt(builtin_hash.release());
    I.enum_hash.adopt(func.release());
    return 0;
}

}  // namespace

int capture_enum() {
    qbrt::Ref name = qbrt::Ref::steal(PyUnicode_FromString("enum"));
    if (!name) return -1;
    // Only an enum module already loaded: a CacheType that is no enum needs none.
    qbrt::Ref module = qbrt::Ref::steal(PyImport_GetModule(name.get()));
    if (!module) return PyErr_Occurred() ? -1 : 0;
    qbrt::Ref meta = qbrt::Ref::steal(PyObject_GetAttrString(module.get(), "EnumType"));
    if (!meta) return -1;
    if (!PyType_Check(meta.get())) return 0;
    auto *type = reinterpret_cast<PyTypeObject *>(meta.get());
    // Held across the attribute read below, which may run code that changes EnumType.
    qbrt::Ref members = qbrt::Ref::borrow(qbrt::type_lookup(type, K.str_members));
    qbrt::Ref getitem = qbrt::Ref::borrow(qbrt::type_lookup(type, K.str_getitem));
    if (!members || !getitem) return 0;
    qbrt::Ref enum_cls = qbrt::Ref::steal(PyObject_GetAttrString(module.get(), "Enum"));
    if (!enum_cls || capture_enum_hash(enum_cls.get()) < 0) return -1;
    I.enum_members_attr.adopt(members.release());
    I.enum_getitem_attr.adopt(getitem.release());
    I.enum_meta.adopt(meta.release());
    enum_meta_revalidate(I.enum_meta);
    return 0;
}

// Cache gets the interpreter's own __getattr__ dispatcher, the one a Python
// class with __getattr__ has: ordinary lookup first without building an
// AttributeError, then __getattr__. The method-call specialisation knows that
// dispatcher, so `obj.get(...)` stays specialised. The static type cannot
// name it, so it is read off a throwaway class.
int install_getattr_hook() {
    static getattrofunc hook = nullptr;
    // the method table put it there: the dispatcher rewrites the slot if it finds none
    // (a lookup by an interned name: PyDict_GetItemString would hide a MemoryError)
    PyObject *getattr_func = PyDict_GetItemWithError(Cache_Type.tp_dict, K.str_getattr);
    if (!getattr_func) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "Cache has no __getattr__");
        return -1;
    }
    if (!hook) {
        qbrt::Ref ns = qbrt::Ref::steal(PyDict_New());
        if (!ns || PyDict_SetItemString(ns.get(), "__getattr__", getattr_func) < 0 ||
            PyDict_SetItemString(ns.get(), "__module__", S.core.module_name) < 0)
            return -1;
        qbrt::Ref probe = qbrt::Ref::steal(PyObject_CallFunction(reinterpret_cast<PyObject *>(&PyType_Type),
                                                                 "s(O)O", "_getattr_probe", &PyBaseObject_Type,
                                                                 ns.get()));
        if (!probe) return -1;
        getattrofunc found = reinterpret_cast<PyTypeObject *>(probe.get())->tp_getattro;
        if (!found || found == PyObject_GenericGetAttr) {
            PyErr_SetString(PyExc_RuntimeError, "no __getattr__ dispatcher found for Cache");
            return -1;
        }
        hook = found;
    }
    Cache_Type.tp_getattro = hook;
    PyType_Modified(&Cache_Type);
    return 0;
}

}  // namespace qubacache
