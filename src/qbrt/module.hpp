// Module start: one interpreter, one initialisation, version warning,
// sys.modules registration, failure clean-up; and the binary imports and
// exports between sibling modules (classes with size and method-table checks,
// native functions in capsules named by their signature).
#pragma once
#include <Python.h>
#include <cstdint>
#include <cstring>
#include <span>
#include "containers.hpp"
#include "errors.hpp"
#include "function.hpp"
#include "ref.hpp"

namespace qbrt {

// Module state comes in two kinds. Constants (interned names, numbers, type
// objects) are made once for the process, by the first start that gets
// through its constants step; until then every later start makes the missing
// ones again, so each constant is either whole or absent. Imports (sibling
// classes, bound functions, defaults read from other modules) are made by each
// start and cleared by the module's one `drop` function when a start fails.
struct ModuleCore {
    const char *short_name;  // "quba_raylib": used in the re-initialisation message
    const char *dotted;      // "quba_ui.fast.raylib.quba_raylib"
    const char *file;        // file name shown in traceback entries
    PyObject *module = nullptr;       // owned once executed; cleared when a start fails
    // The module dict (borrowed from `module`); after a failed start the empty
    // namespace below, so functions left on a static class read only the
    // builtins and no reader ever finds it null.
    PyObject *dict = nullptr;
    // constants of the core, made together (all or none), never released
    PyObject *builtins = nullptr;     // builtins dict
    PyObject *module_name = nullptr;  // dotted name as str
    PyObject *no_namespace = nullptr; // an empty dict
    bool constants_made = false;      // the module's own constants step has completed
};

namespace detail {

inline int64_t &main_interpreter_id() {
    static int64_t id = -1;
    return id;
}

inline int copy_spec_attr(PyObject *spec, PyObject *dict, const char *from, const char *to, bool allow_none) {
    Ref value = Ref::steal(PyObject_GetAttrString(spec, from));
    if (!value) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        return 0;
    }
    if (!allow_none && value.get() == Py_None) return 0;
    return PyDict_SetItemString(dict, to, value.get());
}

}  // namespace detail

// The create step of a multi-phase module.
inline PyObject *module_create(ModuleCore &core, PyObject *spec) {
    int64_t current = PyInterpreterState_GetID(PyThreadState_Get()->interp);
    int64_t &main_id = detail::main_interpreter_id();
    if (main_id == -1) {
        main_id = current;
        if (current == -1) return nullptr;
    } else if (main_id != current) {
        PyErr_SetString(PyExc_ImportError,
                        "Interpreter change detected - this module can only be loaded into one "
                        "interpreter per process.");
        return nullptr;
    }
    if (core.module) return Py_NewRef(core.module);
    Ref name = Ref::steal(PyObject_GetAttrString(spec, "name"));
    if (!name) return nullptr;
    Ref module = Ref::steal(PyModule_NewObject(name.get()));
    if (!module) return nullptr;
    PyObject *dict = PyModule_GetDict(module.get());
    if (detail::copy_spec_attr(spec, dict, "loader", "__loader__", true) < 0 ||
        detail::copy_spec_attr(spec, dict, "origin", "__file__", true) < 0 ||
        detail::copy_spec_attr(spec, dict, "parent", "__package__", true) < 0 ||
        detail::copy_spec_attr(spec, dict, "submodule_search_locations", "__path__", false) < 0)
        return nullptr;
    return module.release();
}

namespace detail {

inline int make_core_constants(ModuleCore &core) {
    if (core.module_name) return 0;
    PyObject *b = PyImport_AddModule("builtins");  // borrowed
    if (!b) return -1;
    Ref name = Ref::steal(PyUnicode_FromString(core.dotted));
    Ref empty = Ref::steal(PyDict_New());
    if (!name || !empty) return -1;
    core.builtins = Py_NewRef(PyModule_GetDict(b));
    core.no_namespace = empty.release();
    core.module_name = name.release();
    return 0;
}

}  // namespace detail

// The first steps of the exec step. Returns 1 when this module object was
// already executed (nothing to do), 0 to go on, -1 on failure, -2 when another
// module object asks to be executed (refused; the module that started stays
// whole).
inline int module_exec_begin(ModuleCore &core, PyObject *module, int (*constants)()) {
    if (core.module) {
        if (core.module == module) return 1;
        PyErr_Format(PyExc_RuntimeError,
                     "Module '%s' has already been imported. Re-initialisation is not supported.",
                     core.short_name);
        return -2;
    }
    const int rt_major = static_cast<int>((Py_Version >> 24) & 0xff);
    const int rt_minor = static_cast<int>((Py_Version >> 16) & 0xff);
    if (rt_major != PY_MAJOR_VERSION || rt_minor != PY_MINOR_VERSION) {
        char message[200];
        PyOS_snprintf(message, sizeof message,
                      "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
                      PY_MAJOR_VERSION, PY_MINOR_VERSION, core.dotted, "does not match", rt_major, rt_minor);
        if (PyErr_WarnEx(nullptr, message, 1) < 0) return -1;
    }
    if (detail::make_core_constants(core) < 0) return -1;
    core.module = Py_NewRef(module);
    core.dict = PyModule_GetDict(module);
    PyObject *b = PyImport_AddModule("builtins");
    if (!b || PyDict_SetItemString(core.dict, "__builtins__", b) < 0) return -1;
    if (!core.constants_made) {
        if (constants && constants() < 0) return -1;
        core.constants_made = true;
    }
    PyObject *modules = PyImport_GetModuleDict();
    PyObject *existing = PyDict_GetItemWithError(modules, core.module_name);
    if (!existing) {
        if (PyErr_Occurred() || PyDict_SetItem(modules, core.module_name, module) < 0) return -1;
    }
    return 0;
}

// The traceback entry "init <module>" of a failed exec step (ImportError when
// the step set no exception).
QB_COLD inline int module_exec_refused(ModuleCore &core) {
    char entry[256];
    PyOS_snprintf(entry, sizeof entry, "init %s", core.dotted);
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, entry);
    add_traceback(entry, core.file);
    return -1;
}

// A failed start: its entry, and the module dropped so a later import starts afresh.
QB_COLD inline int module_exec_fail(ModuleCore &core) {
    module_exec_refused(core);
    Py_CLEAR(core.module);
    core.dict = core.no_namespace;
    return -1;
}

// The whole exec step: the common first steps with the module's `constants`,
// then its own `steps`; when either fails, `drop` clears the imports and the
// start is undone. `constants` and `drop` may be null.
inline int module_exec(ModuleCore &core, PyObject *module, int (*constants)(), int (*steps)(PyObject *),
                       void (*drop)()) {
    int begun = module_exec_begin(core, module, constants);
    if (begun > 0) return 0;
    if (begun == -2) return module_exec_refused(core);
    if (begun == 0 && steps(module) == 0) {
        QB_ASSERT(!PyErr_Occurred());
        return 0;
    }
    if (drop) drop();
    int r = module_exec_fail(core);
    QB_ASSERT_CONVENTION(r < 0);
    return r;
}

// Defines PyInit_<short_name> for a multi-phase module (no docstring, no state,
// no method table) started by module_create and module_exec over `core`,
// `constants`, `steps` and `drop` (constants and drop may be nullptr). Use
// once, at global scope.
#define QBRT_DEFINE_MODULE(short_name, core, constants, steps, drop)                                  \
    namespace {                                                                                       \
    PyObject *qbrt_create_##short_name(PyObject *spec, PyModuleDef *) {                               \
        return ::qbrt::module_create(core, spec);                                                     \
    }                                                                                                 \
    int qbrt_exec_##short_name(PyObject *m) {                                                         \
        return ::qbrt::module_exec(core, m, constants, steps, drop);                                  \
    }                                                                                                 \
    PyModuleDef_Slot qbrt_slots_##short_name[] = {                                                    \
        {Py_mod_create, reinterpret_cast<void *>(qbrt_create_##short_name)},                          \
        {Py_mod_exec, reinterpret_cast<void *>(qbrt_exec_##short_name)},                              \
        {0, nullptr},                                                                                 \
    };                                                                                                \
    PyModuleDef qbrt_def_##short_name = {                                                             \
        PyModuleDef_HEAD_INIT, #short_name, nullptr, 0, nullptr, qbrt_slots_##short_name,             \
        nullptr, nullptr, nullptr,                                                                    \
    };                                                                                                \
    }                                                                                                 \
    extern "C" __attribute__((visibility("default"))) PyObject *PyInit_##short_name() {               \
        return PyModuleDef_Init(&qbrt_def_##short_name);                                              \
    }

// Binds a module attribute, adopting the new reference (null allowed: error passthrough).
inline int adopt_attr(PyObject *dict, const char *name, PyObject *stolen) {
    if (!stolen) return -1;
    int r = PyDict_SetItemString(dict, name, stolen);
    Py_DECREF(stolen);
    return r;
}

namespace detail {

// One binding of install_functions: the dict, the name, the new value and the
// value it replaced (null: none). The references are owned, but the dict's.
struct Binding {
    PyObject *dict;
    PyObject *name;
    PyObject *value;
    PyObject *old;
};

// Takes back the first `n` bindings, last first: a replaced value goes back
// under its key, a new key is deleted. Neither allocates, and the values are
// held here, so nothing is freed and no code runs: the undoing cannot fail.
QB_COLD inline void unbind(const Binding *b, size_t n) {
    PyObject *error = PyErr_GetRaisedException();
    while (n--) {
        int r = b[n].old ? PyDict_SetItem(b[n].dict, b[n].name, b[n].old) : PyDict_DelItem(b[n].dict, b[n].name);
        QB_ASSERT(r == 0);
        (void)r;
    }
    PyErr_SetRaisedException(error);
}

// Binds every row made, in order; on a failure the ones bound are taken back.
inline int bind_all(Binding *b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        PyObject *old = PyDict_GetItemWithError(b[i].dict, b[i].name);  // an exact str: no code runs
        if (!old && PyErr_Occurred()) {
            unbind(b, i);
            return -1;
        }
        b[i].old = Py_XNewRef(old);
        if (PyDict_SetItem(b[i].dict, b[i].name, b[i].value) < 0) {
            unbind(b, i);
            return -1;
        }
    }
    return 0;
}

// The function of `row`, wrapped in staticmethod when it is one, with its
// name and the dict it goes in.
inline int make_binding(const ModuleCore &core, PyTypeObject *owner, const FunctionDef &row, Binding &out) {
    const bool is_method = row.flags != kModuleFunction;
    const char *prefix = "";
    char qualprefix[128];
    if (is_method) {
        const char *dot = strrchr(owner->tp_name, '.');
        PyOS_snprintf(qualprefix, sizeof qualprefix, "%s.", dot ? dot + 1 : owner->tp_name);
        prefix = qualprefix;
    }
    Ref f = Ref::steal(make_function(row, prefix, core.module_name, core.dict, is_method ? nullptr : core.module,
                                     is_method ? owner : nullptr));
    if (!f) return -1;
    if (row.flags & kStaticMethod) {
        f = Ref::steal(PyStaticMethod_New(f.get()));
        if (!f) return -1;
    }
    Ref name = Ref::steal(PyUnicode_InternFromString(row.name));
    if (!name) return -1;
    out = {is_method ? owner->tp_dict : core.dict, name.release(), f.release(), nullptr};
    return 0;
}

}  // namespace detail

// Makes the function of each row, in order, and binds it under its name: module
// functions in the module dict; methods and static methods (wrapped in
// staticmethod) in `owner`'s dict, "Class." in their qualified name. `rows`
// is the one table of what the module or class defines.
//
// All of the table or none of it: every function is made before the first is
// bound, and a binding that fails takes back the ones before it, so a failed
// start leaves the class as the last whole start made it. The class's
// attribute caches are dropped before any value it held can go.
inline int install_functions(const ModuleCore &core, PyTypeObject *owner, std::span<const FunctionDef> rows) {
    Vec<detail::Binding> made;
    if (!made.reserve(rows.size())) return -1;
    int r = 0;
    for (const FunctionDef &row : rows) {
        detail::Binding b;
        if (detail::make_binding(core, owner, row, b) < 0) {
            r = -1;
            break;
        }
        made.push_back(b);  // within the room reserved
    }
    if (r == 0) r = detail::bind_all(made.data(), made.size());
    if (owner) PyType_Modified(owner);
    // may free an earlier start's functions, and with them what they held
    for (detail::Binding &b : made) {
        Py_XDECREF(b.old);
        Py_DECREF(b.value);
        Py_DECREF(b.name);
    }
    return r;
}

enum class SizeCheck { Warn, Error };

// Imports `cls` from `module_name` and checks its instance size. Returns a new
// reference to the class, or null with the import's error.
inline PyTypeObject *import_type(const char *module_name, const char *cls, size_t size,
                                 SizeCheck check = SizeCheck::Warn) {
    Ref module = Ref::steal(PyImport_ImportModule(module_name));
    if (!module) return nullptr;
    Ref result = Ref::steal(PyObject_GetAttrString(module.get(), cls));
    if (!result) return nullptr;
    if (!PyType_Check(result.get())) {
        PyErr_Format(PyExc_TypeError, "%.200s.%.200s is not a type object", module_name, cls);
        return nullptr;
    }
    auto *type = reinterpret_cast<PyTypeObject *>(result.get());
    Py_ssize_t basicsize = type->tp_basicsize, itemsize = type->tp_itemsize;
    if (static_cast<size_t>(basicsize + itemsize) < size) {
        PyErr_Format(PyExc_ValueError,
                     "%.200s.%.200s size changed, may indicate binary incompatibility. "
                     "Expected %zd from C header, got %zd from PyObject",
                     module_name, cls, static_cast<Py_ssize_t>(size), basicsize + itemsize);
        return nullptr;
    }
    if (check == SizeCheck::Error && static_cast<size_t>(basicsize) != size) {
        PyErr_Format(PyExc_ValueError,
                     "%.200s.%.200s size changed, may indicate binary incompatibility. "
                     "Expected %zd from C header, got %zd from PyObject",
                     module_name, cls, static_cast<Py_ssize_t>(size), basicsize);
        return nullptr;
    }
    if (static_cast<size_t>(basicsize) > size) {
        char warning[400];
        PyOS_snprintf(warning, sizeof warning,
                      "%s.%s size changed, may indicate binary incompatibility. "
                      "Expected %zd from C header, got %zd from PyObject",
                      module_name, cls, static_cast<Py_ssize_t>(size), basicsize);
        if (PyErr_WarnEx(nullptr, warning, 0) < 0) return nullptr;
    }
    return reinterpret_cast<PyTypeObject *>(result.release());
}

// The method table of an imported class: KeyError when the class dict has no
// `__pyx_vtable__`, RuntimeError when the capsule holds no pointer.
inline void *import_vtable(PyTypeObject *type) {
    Ref key = Ref::steal(PyUnicode_FromString("__pyx_vtable__"));
    if (!key) return nullptr;
    Ref capsule = Ref::steal(PyObject_GetItem(type->tp_dict, key.get()));
    if (!capsule) return nullptr;
    void *ptr = PyCapsule_GetPointer(capsule.get(), nullptr);
    if (!ptr && !PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "invalid vtable found for imported type");
    return ptr;
}

// Publishes a class's method table as an unnamed capsule in its dict.
inline int export_vtable(PyTypeObject *type, void *vtable) {
    Ref capsule = Ref::steal(PyCapsule_New(vtable, nullptr, nullptr));
    if (!capsule) return -1;
    if (PyDict_SetItemString(type->tp_dict, "__pyx_vtable__", capsule.get()) < 0) return -1;
    PyType_Modified(type);
    return 0;
}

// One row of a native function table: name, signature string, address.
struct CapiEntry {
    const char *name;
    const char *signature;
    void (*address)();
};

// Publishes `entries` in the module attribute `__pyx_capi__`, in order.
template <size_t N>
inline int export_functions(PyObject *module, const CapiEntry (&entries)[N]) {
    Ref capi = Ref::steal(PyObject_GetAttrString(module, "__pyx_capi__"));
    if (!capi) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        capi = Ref::steal(PyDict_New());
        if (!capi || PyObject_SetAttrString(module, "__pyx_capi__", capi.get()) < 0) return -1;
    }
    for (const CapiEntry &e : entries) {
        Ref capsule = Ref::steal(
            PyCapsule_New(reinterpret_cast<void *>(e.address), e.signature, nullptr));
        if (!capsule || PyDict_SetItemString(capi.get(), e.name, capsule.get()) < 0) return -1;
    }
    return 0;
}

// Data one of our modules leaves for another, out of Python's sight: a
// capsule named `key` in the interpreter's dict for extension modules.
inline int publish_private(const char *key, void *data) {
    PyObject *d = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!d) {
        PyErr_SetString(PyExc_RuntimeError, "no interpreter dict");
        return -1;
    }
    Ref capsule = Ref::steal(PyCapsule_New(data, key, nullptr));
    return capsule ? PyDict_SetItemString(d, key, capsule.get()) : -1;
}

// What publish_private left under `key`, or null (nothing raised).
inline void *find_private(const char *key) {
    PyObject *d = PyInterpreterState_GetDict(PyInterpreterState_Get());
    PyObject *capsule = d ? PyDict_GetItemString(d, key) : nullptr;
    void *data = capsule && PyCapsule_IsValid(capsule, key) ? PyCapsule_GetPointer(capsule, key) : nullptr;
    PyErr_Clear();
    return data;
}

// Binds one native function of `module` by name, checking its signature.
template <class F>
inline int import_function(PyObject *module, const char *name, F *&out, const char *signature) {
    Ref capi = Ref::steal(PyObject_GetAttrString(module, "__pyx_capi__"));
    if (!capi) return -1;
    Ref capsule;
    if (PyDict_Check(capi.get())) {
        Ref key = Ref::steal(PyUnicode_FromString(name));
        if (!key) return -1;
        // comparing keys may run code: the capsule is held from here on
        capsule = Ref::borrow(PyDict_GetItemWithError(capi.get(), key.get()));
        if (!capsule && PyErr_Occurred()) return -1;
    }
    if (!capsule) {
        PyErr_Format(PyExc_ImportError, "%.200s does not export expected C %.8s %.200s",
                     PyModule_GetName(module), "function", name);
        return -1;
    }
    if (!PyCapsule_IsValid(capsule.get(), signature)) {
        const char *got = PyCapsule_CheckExact(capsule.get()) ? PyCapsule_GetName(capsule.get()) : nullptr;
        PyErr_Format(PyExc_TypeError, "C %.8s %.200s.%.200s has wrong signature (expected %.500s, got %.500s)",
                     "function", PyModule_GetName(module), name, signature, got ? got : "(null)");
        return -1;
    }
    void *p = PyCapsule_GetPointer(capsule.get(), signature);
    if (!p) return -1;
    out = reinterpret_cast<F *>(p);
    return 0;
}

// Binds entry E of an interface header (its name, C++ type and signature string).
template <class E>
inline int import_entry(PyObject *module, typename E::type &out) {
    return import_function(module, E::name, out, E::signature);
}

// `from <module> import <name>`: a name the module lacks is tried once more as
// the submodule in sys.modules; else ImportError "cannot import name ...".
inline PyObject *import_from(const char *module_name, const char *name) {
    Ref module = Ref::steal(PyImport_ImportModule(module_name));
    if (!module) return nullptr;
    Ref attr = Ref::steal(PyUnicode_FromString(name));
    if (!attr) return nullptr;
    PyObject *value = PyObject_GetAttr(module.get(), attr.get());
    if (value) return value;
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return nullptr;
    PyErr_Clear();
    Ref full = Ref::steal(PyUnicode_FromFormat("%s.%s", module_name, name));
    if (!full) return nullptr;
    value = PyImport_GetModule(full.get());
    if (value) return value;
    if (!PyErr_Occurred()) PyErr_Format(PyExc_ImportError, "cannot import name %S", attr.get());
    return nullptr;
}

}  // namespace qbrt
