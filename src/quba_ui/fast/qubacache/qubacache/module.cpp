// Start of the keyed cache module: the class and its method table (exported
// before anything is imported), pickling, CacheType, the Python methods and
// the unpickle function, in that order.
#include "qubacache.hpp"

namespace qubacache {

State S;

CacheVTable vtable = {c_clear, c_clear_selected, c_get, c_set, c_get_or_set_val, c_get_or_exec, new_cache};

namespace {

PyObject *clear_selected_defaults() { return PyTuple_Pack(2, Py_None, Py_None); }

constexpr int kMethod = qbrt::kMethod;

// Installed with pickling, before CacheType is imported.
constexpr qbrt::FunctionDef kPickling[] = {
    {"__reduce__", py_reduce, nullptr, kMethod},
    {"__setstate__", py_setstate, &sig::setstate, kMethod},
};

constexpr qbrt::FunctionDef kMethods[] = {
    {"get", py_get, &sig::get, kMethod},
    {"set", py_set, &sig::set, kMethod},
    {"get_or_set_val", py_get_or_set_val, &sig::get_or_set_val, kMethod},
    {"get_or_exec", py_get_or_exec, &sig::get_or_exec, kMethod},
    {"__getattr__", py_getattr, &sig::getattr, kMethod},
    {"clear", py_clear, nullptr, kMethod},
    {"clear_selected", py_clear_selected, &sig::clear_selected, kMethod, clear_selected_defaults},
    {"copy", py_copy, nullptr, kMethod},
    {"__deepcopy__", py_deepcopy, &sig::deepcopy, kMethod},
};

constexpr qbrt::FunctionDef kFunctions[] = {
    {"__pyx_unpickle_Cache", py_unpickle, &sig::unpickle},
};

constexpr qbrt::NameRow kNames[] = {
    {S.str_members, "__members__"},
    {S.str_values, "values"},
    {S.str_copy, "copy"},
    {S.str_member_map, "_member_map_"},
    {S.str_getitem, "__getitem__"},
    {S.str_hash, "__hash__"},
    {S.str_name, "_name_"},
    {S.str_hash_name, "hash"},
    {S.g_CacheType, "CacheType"},
    {S.g_unpickle, "__pyx_unpickle_Cache"},
};

int make_constants() {
    if (qbrt::intern_all(kNames) < 0) return -1;
    if (!S.empty_tuple && !(S.empty_tuple = PyTuple_New(0))) return -1;
    if (qbrt::ready_function_type() < 0) return -1;
    return (Cache_Type.tp_flags & Py_TPFLAGS_READY) ? 0 : PyType_Ready(&Cache_Type);
}

int exec_steps(PyObject *) {
    PyObject *d = S.core.dict;
    Py_XSETREF(S.globals, Py_NewRef(d));

    if (qbrt::export_vtable(&Cache_Type, &vtable) < 0) return -1;
    if (PyDict_SetItemString(d, "Cache", reinterpret_cast<PyObject *>(&Cache_Type)) < 0) return -1;
    if (qbrt::install_functions(S.core, &Cache_Type, kPickling) < 0) {
        _PyErr_FormatFromCause(PyExc_RuntimeError, "Unable to initialize pickling for %.200s", Cache_Type.tp_name);
        return -1;
    }

    if (qbrt::adopt_attr(d, "CacheType", qbrt::import_from("quba_ui.core.enums", "CacheType")) < 0) return -1;
    if (capture_enum_meta() < 0) return -1;

    if (qbrt::install_functions(S.core, &Cache_Type, kMethods) < 0 || install_getattr_hook() < 0 ||
        qbrt::install_functions(S.core, nullptr, kFunctions) < 0)
        return -1;
    return qbrt::adopt_attr(d, "__test__", PyDict_New());
}

}  // namespace
}  // namespace qubacache

// CacheType lives in the module dict and goes with a failed module: nothing to drop.
QBRT_DEFINE_MODULE(qubacache, qubacache::S.core, qubacache::make_constants, qubacache::exec_steps, nullptr)
