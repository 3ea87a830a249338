// Start of the keyed cache module: the class and its method table (exported
// before anything is imported), pickling, CacheType, the Python methods and
// the unpickle function, in that order.
#include "methods.hpp"

namespace qubacache {

State S{{"qubacache", kModule, kFile}};

namespace {

using qbrt::row;

// Installed with pickling, before CacheType is imported.
constexpr qbrt::FunctionDef kPickling[] = {row<reduce>(), row<setstate>()};

// __getattr__ before the attribute hook that finds it in the class dict.
constexpr qbrt::FunctionDef kMethods[] = {
    row<get>(),   row<set>(),   row<get_or_set_val>(), row<get_or_exec>(), row<getattr>(),
    row<clear>(), row<clear_selected>(), row<copy>(), row<deepcopy>(),
};

constexpr qbrt::FunctionDef kFunctions[] = {row<unpickle>()};

constexpr qbrt::NameOf<Constants> kNames[] = {
    {&Constants::str_members, "__members__"}, {&Constants::str_values, "values"},
    {&Constants::str_copy, "copy"},           {&Constants::str_member_map, "_member_map_"},
    {&Constants::str_getitem, "__getitem__"}, {&Constants::str_hash, "__hash__"},
    {&Constants::str_name, "_name_"},         {&Constants::str_hash_name, "hash"},
    {&Constants::str_getattr, "__getattr__"},
};

constexpr qbrt::GlobalOf<Constants> kGlobals[] = {
    {&Constants::g_CacheType, "CacheType"},
    {&Constants::g_unpickle, "__pyx_unpickle_Cache"},
};

int make_constants(Constants &k) {
    if (!qbrt::intern_names(k, kNames) || !qbrt::intern_globals(k, kGlobals)) return -1;
    if (qbrt::ready_function_type() < 0) return -1;
    return qbrt::ready_static_type<&Cache_Type>();
}

int constants() { return S.make_constants(make_constants); }
void drop_imports() { S.drop_imports(); }

int exec_steps(PyObject *) {
    PyObject *d = S.core.dict;

    if (qbrt::export_vtable(&Cache_Type, &vtable) < 0) return -1;
    if (PyDict_SetItemString(d, "Cache", qbrt::as_object(&Cache_Type)) < 0) return -1;
    if (qbrt::install_functions(S.core, &Cache_Type, kPickling) < 0) {
        qbrt::format_from_cause(PyExc_RuntimeError, "Unable to initialize pickling for %.200s", Cache_Type.tp_name);
        return -1;
    }

    if (qbrt::adopt_attr(d, "CacheType", qbrt::import_from("quba_ui.core.enums", "CacheType")) < 0) return -1;
    if (capture_enum() < 0) return -1;

    if (qbrt::install_functions(S.core, &Cache_Type, kMethods) < 0 || install_getattr_hook() < 0 ||
        qbrt::install_functions(S.core, nullptr, kFunctions) < 0)
        return -1;
    return qbrt::adopt_attr(d, "__test__", PyDict_New());
}

}  // namespace
}  // namespace qubacache

QBRT_DEFINE_MODULE(qubacache, qubacache::S.core, qubacache::constants, qubacache::exec_steps,
                   qubacache::drop_imports)
