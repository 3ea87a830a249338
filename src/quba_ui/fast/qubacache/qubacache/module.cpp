// Start of the keyed cache module: the class and its method table (exported
// before anything is imported), pickling, CacheType, the Python methods and
// the unpickle function, in that order.
#include "qubacache.hpp"

namespace qubacache {

State S;

CacheVTable vtable = {c_clear, c_clear_selected, c_get, c_set, c_get_or_set_val, c_get_or_exec, new_cache};

namespace {

struct Method {
    const char *name;
    qbrt::Impl impl;
    const char *params;  // for __signature__
};

constexpr Method kMethods[] = {
    {"get", py_get, "type"},
    {"set", py_set, "type, value"},
    {"get_or_set_val", py_get_or_set_val, "type, value"},
    {"get_or_exec", py_get_or_exec, "type, func"},
    {"__getattr__", py_getattr, "type"},
    {"clear", py_clear, ""},
    {"clear_selected", py_clear_selected, "blacklist, whitelist"},
    {"copy", py_copy, ""},
    {"__deepcopy__", py_deepcopy, "memo"},
};

bool intern(PyObject *&slot, const char *s) {
    if (!slot) slot = PyUnicode_InternFromString(s);
    return slot != nullptr;
}

int make_constants() {
    if (!intern(S.str_members, "__members__") || !intern(S.str_values, "values") || !intern(S.str_copy, "copy") ||
        !intern(S.str_member_map, "_member_map_") || !intern(S.str_getitem, "__getitem__") ||
        !intern(S.str_hash, "__hash__") || !intern(S.str_name_, "_name_"))
        return -1;
    if (!S.CacheType.name && !S.CacheType.init("CacheType")) return -1;
    if (!pickle_layout.unpickle_name.name && !pickle_layout.unpickle_name.init("__pyx_unpickle_Cache")) return -1;
    if (!S.empty_tuple && !(S.empty_tuple = PyTuple_New(0))) return -1;
    if (qbrt::ready_function_type() < 0) return -1;
    return (Cache_Type.tp_flags & Py_TPFLAGS_READY) ? 0 : PyType_Ready(&Cache_Type);
}

PyObject *make_method(const char *name, qbrt::Impl impl, const char *params = "") {
    return qbrt::make_function({name, impl, qbrt::kMethod, params}, "Cache.", S.core.module_name, S.core.dict, nullptr,
                               &Cache_Type);
}

int set_class_attr(const char *name, PyObject *stolen) {
    if (!stolen) return -1;
    int r = PyDict_SetItemString(Cache_Type.tp_dict, name, stolen);
    Py_DECREF(stolen);
    return r;
}

int install_pickling() {
    if (set_class_attr("__reduce__", make_method("__reduce__", py_reduce)) < 0 ||
        set_class_attr("__setstate__", make_method("__setstate__", py_setstate, "__pyx_state")) < 0)
        return -1;
    PyType_Modified(&Cache_Type);
    return 0;
}

int install_methods() {
    for (const Method &m : kMethods) {
        qbrt::Ref f = qbrt::Ref::steal(make_method(m.name, m.impl, m.params));
        if (!f) return -1;
        if (m.impl == py_clear_selected) {
            PyObject *defaults = PyTuple_Pack(2, Py_None, Py_None);
            if (!defaults) return -1;
            qbrt::set_defaults(f.get(), defaults);
        }
        if (m.impl == py_getattr) {
            if (install_getattr_hook(f.get()) < 0) return -1;
        } else if (PyDict_SetItemString(Cache_Type.tp_dict, m.name, f.get()) < 0) {
            return -1;
        }
    }
    PyType_Modified(&Cache_Type);
    return 0;
}

int exec_steps(PyObject *m) {
    PyObject *d = S.core.dict;
    Py_XSETREF(S.globals, Py_NewRef(d));

    if (qbrt::export_vtable(&Cache_Type, &vtable) < 0) return -1;
    if (PyDict_SetItemString(d, "Cache", reinterpret_cast<PyObject *>(&Cache_Type)) < 0) return -1;
    if (install_pickling() < 0) {
        _PyErr_FormatFromCause(PyExc_RuntimeError, "Unable to initialize pickling for %.200s", Cache_Type.tp_name);
        return -1;
    }

    if (qbrt::bind(d, "CacheType", qbrt::import_from("quba_ui.core.enums", "CacheType")) < 0) return -1;
    if (capture_enum_meta() < 0) return -1;

    if (install_methods() < 0) return -1;
    PyObject *unpickle = qbrt::make_function({"__pyx_unpickle_Cache", py_unpickle, qbrt::kModuleFunction,
                                              "__pyx_type, __pyx_checksum, __pyx_state"}, "",
                                             S.core.module_name, d, m, nullptr);
    if (qbrt::bind(d, "__pyx_unpickle_Cache", unpickle) < 0) return -1;
    return qbrt::bind(d, "__test__", PyDict_New());
}

}  // namespace
}  // namespace qubacache

// CacheType lives in the module dict and goes with a failed module: nothing to drop.
QBRT_DEFINE_MODULE(qubacache, qubacache::S.core, qubacache::make_constants, qubacache::exec_steps, nullptr)
