// QbShader: a raylib shader handle (program id and location array). Stand-in
// for the package's own class; the drawing modules copy its two fields into a
// raylib Shader record. Every member is declared once below; what the
// stand-ins share is qb_standin.hpp.
#include <cstdint>
#include <initializer_list>
#include "qb_standin.hpp"
#include "qbrt/state.hpp"

namespace {

using namespace qb_standin;
using qbrt::AnyObject;
using Shader = QbShaderObject;
using C = Standin<Shader, QbShaderVTable>;
// Shader ids are raylib's unsigned int, locations an address: integers, in range.
using Id = qbrt::IndexUInt32;
using Locs = qbrt::IndexAddress<int>;

struct Constants {
    qbrt::Held<> int_0;  // locs' default
};
struct Imports {};
qbrt::ModuleState<Constants, Imports> S{{"qbshader", "quba_ui.fast.qbshader.qbshader",
                                         "quba_ui/fast/qbshader/qbshader.cpp"}};
constexpr Constants &K = S.constants.value;
constexpr qbrt::Default kZero = qbrt::object_default(K.int_0.slot());  // converted as 0 passed
constexpr qbrt::Class<Shader> kClass{&S.core, "QbShader", &C::type};

PyObject *make(unsigned int id, int *locs) {
    Shader *s = C::alloc();
    if (!s) return nullptr;
    s->id = id;
    s->locs = locs;
    return qbrt::as_object(s);
}

int init_body(Shader *self, unsigned int id, int *locs) {
    self->id = id;
    self->locs = locs;
    return 0;
}
constexpr auto init = qbrt::init<init_body>(kClass, param<Id>("id"), param<Locs>("locs", kZero));

// ---- compiling shader code ----

// Through the package's raylib binding. Needs an open window: without a
// graphics context raylib would call into a missing GL driver.
PyObject *compile(PyObject *rl, PyObject *vs_code, PyObject *fs_code) {
    qbrt::Ref ready = qbrt::Ref::steal(PyObject_CallMethod(rl, "is_window_ready", nullptr));
    if (!ready) return nullptr;
    int is_ready = PyObject_IsTrue(ready.get());
    if (is_ready <= 0) {
        if (is_ready == 0) PyErr_SetString(PyExc_RuntimeError, "cannot create a shader without a raylib window");
        return nullptr;
    }
    qbrt::Ref ffi = qbrt::Ref::steal(PyObject_GetAttrString(rl, "ffi"));
    if (!ffi) return nullptr;
    // The binding takes ffi.NULL, not None, for raylib's default stage.
    qbrt::Ref null = qbrt::Ref::steal(PyObject_GetAttrString(ffi.get(), "NULL"));
    if (!null) return nullptr;
    qbrt::Ref shader = qbrt::Ref::steal(PyObject_CallMethod(rl, "load_shader_from_memory", "OO",
                                                            vs_code == Py_None ? null.get() : vs_code,
                                                            fs_code == Py_None ? null.get() : fs_code));
    if (!shader) return nullptr;
    qbrt::Ref id = qbrt::Ref::steal(PyObject_GetAttrString(shader.get(), "id"));
    unsigned int uid;
    if (!id || !Id::convert(id.get(), uid)) return nullptr;
    qbrt::Ref locs = qbrt::Ref::steal(PyObject_GetAttrString(shader.get(), "locs"));
    if (!locs) return nullptr;
    // cffi integer cdata has __int__ but no __index__
    qbrt::Ref cdata = qbrt::Ref::steal(PyObject_CallMethod(ffi.get(), "cast", "sO", "uintptr_t", locs.get()));
    qbrt::Ref address = qbrt::Ref::steal(cdata ? PyNumber_Long(cdata.get()) : nullptr);
    int *ulocs;
    if (!address || !Locs::convert(address.get(), ulocs)) return nullptr;
    return make(uid, ulocs);
}

// Native callers may leave a stage out (null): raylib's default, as None.
PyObject *create_from_code_body(PyObject *vs_code, PyObject *fs_code) {
    if (!vs_code) vs_code = Py_None;
    if (!fs_code) fs_code = Py_None;
    for (PyObject *code : {vs_code, fs_code}) {
        if (code != Py_None && !PyUnicode_Check(code)) {
            PyErr_Format(PyExc_TypeError, "shader code must be str or None, not %.200s", Py_TYPE(code)->tp_name);
            return nullptr;
        }
    }
    qbrt::Ref md = qbrt::Ref::steal(PyImport_ImportModule("quba_ui.core.modules"));
    if (!md) return nullptr;
    qbrt::Ref rl = qbrt::Ref::steal(PyObject_GetAttrString(md.get(), "rl"));
    return rl ? compile(rl.get(), vs_code, fs_code) : nullptr;
}
constexpr auto c_create_from_code = qbrt::static_method<create_from_code_body, ReturnsObject>(
    kClass, "c_create_from_code", native, param<AnyObject>("vs_code"), param<AnyObject>("fs_code"));
constexpr auto create_from_code = qbrt::static_method<create_from_code_body, ReturnsObject>(
    kClass, "create_from_code", def, param<AnyObject>("vs_code"), param<AnyObject>("fs_code"));

// ---- fields, comparison, repr, pickling ----

constexpr auto id_property = C::number<Id, &Shader::id>(kClass, "id");
constexpr auto locs_property = C::number<Locs, &Shader::locs>(kClass, "locs");

bool equal(Shader *a, Shader *b) { return a->id == b->id && a->locs == b->locs; }

PyObject *repr(PyObject *self) {
    auto *s = qbrt::as<Shader>(self);
    qbrt::Ref name = qbrt::Ref::steal(PyType_GetName(Py_TYPE(self)));
    if (!name) return nullptr;
    return PyUnicode_FromFormat("%U(%u, 0x%zx)", name.get(), s->id,
                                static_cast<size_t>(reinterpret_cast<uintptr_t>(s->locs)));
}

// Rebuilt as cls(id, locs).
PyObject *reduce_body(Shader *self) {
    auto locs = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(self->locs));
    return C::reduce_with(self, Py_BuildValue("(kK)", static_cast<unsigned long>(self->id), locs));
}
constexpr auto reduce = qbrt::method<reduce_body, ReturnsObject>(kClass, "__reduce__", def);

// ---- the class and its start ----

PyGetSetDef getset[] = {C::number_row<id_property>(), C::number_row<locs_property>(), {}};

constexpr qbrt::FunctionDef kMethods[] = {qbrt::row<reduce>(), qbrt::row<create_from_code>()};

constexpr Spec<QbShaderVTable> kSpec = {
    "quba_ui.fast.qbshader.qbshader.QbShader",
    "QbShader(id, locs=0)\n--\n\n",
    qbrt::tp_init<init>(),
    repr,
    C::richcompare<equal>,
    getset,
    {qbrt::slot<c_create_from_code>()},
    kMethods,
};

int make_constants(Constants &k) { return k.int_0.adopt(PyLong_FromLong(0)) ? C::ready(kSpec) : -1; }
int constants() { return S.make_constants(make_constants); }
int start(PyObject *) { return C::exec(S.core, kSpec); }

}  // namespace

QBRT_DEFINE_MODULE(qbshader, S.core, constants, start, nullptr)
