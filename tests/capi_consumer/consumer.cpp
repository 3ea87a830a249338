// Test-only sibling of the bridge: binds its native entries from
// `__pyx_capi__` by name and signature string, as the render texture module
// does, and offers each entry to the tests as a plain function that calls it
// and then asks whether an exception is pending. Arguments are passed through
// untested, so the tests can hand the entries what a careless sibling might.
//
// FakeRenderTexture has QbRenderTexture's record and a method table of its own
// whose slot 12 returns `render_texture.texture`: the bridge must reach the
// texture through the object's table.
#include <Python.h>
#include <structmember.h>
#include "qb_render_texture.hpp"
#include "qb_siblings.hpp"
#include "qbrt/qbrt.hpp"

namespace {

using Obj = PyObject *;
using Vec = QbVector2Object *;
using Rect = QbRectObject *;
using RTex = QbRenderTextureObject *;

// Function pointers taken from the bridge, one per entry the wrappers below call. As a global, E
// starts out all null; bind_all fills it during module initialisation, and the module object is
// created only after that succeeds, so Python cannot reach a wrapper whose pointer is still null.
// Each field's type has to agree with the signature string given for it in bind_all: the string is
// plain text, and the C++ compiler does not compare the two.
struct Entries {
    void (*c_clear_background)(Obj);
    void (*c_draw_texture_rec)(Obj, Obj, Obj, Obj);
    void (*c_draw_texture_pro)(Obj, Obj, Obj, Obj, float, Obj);
    void (*draw_texture_pro)(Obj, Obj, Obj, Obj, float, Obj, int);
    void (*draw_texture_rec)(Obj, Obj, Obj, Obj, int);
    void (*c_draw_texture_vec)(Obj, Obj, Obj, int);
    void (*draw_texture_vec)(Obj, Obj, Obj, int, int);
    void (*begin_texture_mode)(Obj, int);
    void (*clear_background)(Obj, int);
    void (*init_raylib_pointers)(Obj, int);
    void (*c_draw_texture_qbvec)(Obj, Vec, Rect, int);
    void (*begin_drawing)(int);
    void (*end_blend_mode)(int);
    void (*end_drawing)(int);
    void (*end_texture_mode)(int);
    void (*begin_blend_mode)(int, int);
    void (*c_draw_qbtexture_qbvec)(RTex, Vec, Rect, int);
} E;

// Used both at initialisation and by bind_entry. The second import normally finds the module
// already in sys.modules, so both look at the same bridge.
const char *const kBridge = "quba_ui.fast.raylib.quba_raylib";

// Binds every entry this module calls; the strings are this importer's own
// copy of the contract.
int bind_all(PyObject *bridge, PyObject *bound) {
// One token serves as the exported name, the field of E and the key in bound. QB_BIND(end_drawing,
// ...) looks up "end_drawing", stores the pointer in E.end_drawing and records its address as an
// int under bound["end_drawing"]. PyDict_SetItemString takes its own reference, so the Ref can
// drop the int at the end of the block. The first failure returns from bind_all at once with the
// Python error set, leaving the earlier entries bound.
#define QB_BIND(name, sig)                                                                    \
    if (qbrt::import_function(bridge, #name, E.name, sig) < 0) return -1;                      \
    {                                                                                         \
        qbrt::Ref a = qbrt::Ref::steal(PyLong_FromVoidPtr(reinterpret_cast<void *>(E.name))); \
        if (!a || PyDict_SetItemString(bound, #name, a.get()) < 0) return -1;                 \
    }
    // The strings spell out parameter names as well as types, so a last argument written as int
    // __pyx_skip_dispatch is different text from a plain int. c_draw_texture_vec ends in a plain
    // int because that argument is its flip flag; draw_texture_vec takes the flip flag first and
    // the skip flag after it. In the mangled struct names each part carries its length in front,
    // as in 7quba_ui and 4fast, so renaming a package or class changes the number too.
    QB_BIND(c_clear_background, "void (PyObject *)")
    QB_BIND(c_draw_texture_rec, "void (PyObject *, PyObject *, PyObject *, PyObject *)")
    QB_BIND(c_draw_texture_pro, "void (PyObject *, PyObject *, PyObject *, PyObject *, float, PyObject *)")
    QB_BIND(draw_texture_pro,
            "void (PyObject *, PyObject *, PyObject *, PyObject *, float, PyObject *, int __pyx_skip_dispatch)")
    QB_BIND(draw_texture_rec, "void (PyObject *, PyObject *, PyObject *, PyObject *, int __pyx_skip_dispatch)")
    QB_BIND(c_draw_texture_vec, "void (PyObject *, PyObject *, PyObject *, int)")
    QB_BIND(draw_texture_vec, "void (PyObject *, PyObject *, PyObject *, int, int __pyx_skip_dispatch)")
    QB_BIND(begin_texture_mode, "void (PyObject *, int __pyx_skip_dispatch)")
    QB_BIND(clear_background, "void (PyObject *, int __pyx_skip_dispatch)")
    QB_BIND(init_raylib_pointers, "void (PyObject *, int __pyx_skip_dispatch)")
    QB_BIND(c_draw_texture_qbvec,
            "void (PyObject *, struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *, "
            "struct __pyx_obj_7quba_ui_4fast_6qbrect_6qbrect_QbRect *, int)")
    QB_BIND(begin_drawing, "void (int __pyx_skip_dispatch)")
    QB_BIND(end_blend_mode, "void (int __pyx_skip_dispatch)")
    QB_BIND(end_drawing, "void (int __pyx_skip_dispatch)")
    QB_BIND(end_texture_mode, "void (int __pyx_skip_dispatch)")
    QB_BIND(begin_blend_mode, "void (int, int __pyx_skip_dispatch)")
    QB_BIND(c_draw_qbtexture_qbvec,
            "void (struct __pyx_obj_7quba_ui_4fast_11qbrendertex_13qb_render_tex_QbRenderTexture *, "
            "struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *, "
            "struct __pyx_obj_7quba_ui_4fast_6qbrect_6qbrect_QbRect *, int)")
#undef QB_BIND
    return 0;
}

// What a sibling does after every void entry.
PyObject *done() {
    // A void entry has no return value to report failure with, so the pending exception is the
    // only sign. Returning null lets that exception propagate to the test; returning None while it
    // is pending would make the interpreter raise SystemError instead.
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
}

// The pattern for the wrappers that follow: parse, call through E, finish with done(). The "O"
// format gives borrowed references, which the args tuple keeps alive during the call, so nothing
// is released here. A parse failure returns before the entry is touched, so an error about
// argument count or number type comes from this module and not from the bridge.
PyObject *py_c_clear_background(PyObject *, PyObject *args) {
    PyObject *c;
    if (!PyArg_ParseTuple(args, "O", &c)) return nullptr;
    E.c_clear_background(c);
    return done();
}

PyObject *py_c_draw_texture_rec(PyObject *, PyObject *args) {
    PyObject *t, *s, *p, *c;
    if (!PyArg_ParseTuple(args, "OOOO", &t, &s, &p, &c)) return nullptr;
    E.c_draw_texture_rec(t, s, p, c);
    return done();
}

// Unlike the c_ wrapper above, this one takes a trailing skip flag from the test and hands it on
// unchanged, so both values can be tried.
PyObject *py_draw_texture_rec(PyObject *, PyObject *args) {
    PyObject *t, *s, *p, *c;
    int skip;
    if (!PyArg_ParseTuple(args, "OOOOi", &t, &s, &p, &c, &skip)) return nullptr;
    E.draw_texture_rec(t, s, p, c, skip);
    return done();
}

// The "f" format converts the rotation to a 32-bit float, the width the entry takes. The format
// letters, the addresses and the call must keep one order: rotation comes fifth, before the
// colour.
PyObject *py_c_draw_texture_pro(PyObject *, PyObject *args) {
    PyObject *t, *s, *d, *o, *c;
    float rot;
    if (!PyArg_ParseTuple(args, "OOOOfO", &t, &s, &d, &o, &rot, &c)) return nullptr;
    E.c_draw_texture_pro(t, s, d, o, rot, c);
    return done();
}

PyObject *py_draw_texture_pro(PyObject *, PyObject *args) {
    PyObject *t, *s, *d, *o, *c;
    float rot;
    int skip;
    if (!PyArg_ParseTuple(args, "OOOOfOi", &t, &s, &d, &o, &rot, &c, &skip)) return nullptr;
    E.draw_texture_pro(t, s, d, o, rot, c, skip);
    return done();
}

PyObject *py_c_draw_texture_vec(PyObject *, PyObject *args) {
    PyObject *t, *p, *c;
    int flip;
    if (!PyArg_ParseTuple(args, "OOOi", &t, &p, &c, &flip)) return nullptr;
    E.c_draw_texture_vec(t, p, c, flip);
    return done();
}

PyObject *py_draw_texture_vec(PyObject *, PyObject *args) {
    PyObject *t, *p, *c;
    int flip, skip;
    if (!PyArg_ParseTuple(args, "OOOii", &t, &p, &c, &flip, &skip)) return nullptr;
    E.draw_texture_vec(t, p, c, flip, skip);
    return done();
}

// The casts check nothing: "O" accepts any object, so None or an instance of another class arrives
// at the entry under the vector or rectangle pointer type. None arrives as the address of the None
// object, not as a null pointer.
PyObject *py_c_draw_texture_qbvec(PyObject *, PyObject *args) {
    PyObject *t, *p, *c;
    int flip;
    if (!PyArg_ParseTuple(args, "OOOi", &t, &p, &c, &flip)) return nullptr;
    E.c_draw_texture_qbvec(t, reinterpret_cast<Vec>(p), reinterpret_cast<Rect>(c), flip);
    return done();
}

// Here the texture is cast as well, which is how a FakeRenderTexture gets into the entry that
// takes a QbRenderTextureObject.
PyObject *py_c_draw_qbtexture_qbvec(PyObject *, PyObject *args) {
    PyObject *t, *p, *c;
    int flip;
    if (!PyArg_ParseTuple(args, "OOOi", &t, &p, &c, &flip)) return nullptr;
    E.c_draw_qbtexture_qbvec(reinterpret_cast<RTex>(t), reinterpret_cast<Vec>(p), reinterpret_cast<Rect>(c),
                             flip);
    return done();
}

// Shared body for the entries taking an object and a skip flag. Callers read the pointer from E at
// call time, after bind_all has filled it; a copy taken during static initialisation would still
// be null.
PyObject *py_obj_skip(void (*f)(Obj, int), PyObject *args) {
    PyObject *o;
    int skip;
    if (!PyArg_ParseTuple(args, "Oi", &o, &skip)) return nullptr;
    f(o, skip);
    return done();
}

PyObject *py_begin_texture_mode(PyObject *, PyObject *args) { return py_obj_skip(E.begin_texture_mode, args); }
PyObject *py_clear_background(PyObject *, PyObject *args) { return py_obj_skip(E.clear_background, args); }
PyObject *py_init_raylib_pointers(PyObject *, PyObject *args) {
    return py_obj_skip(E.init_raylib_pointers, args);
}

// The same for entries whose sole argument is the skip flag.
PyObject *py_skip_only(void (*f)(int), PyObject *args) {
    int skip;
    if (!PyArg_ParseTuple(args, "i", &skip)) return nullptr;
    f(skip);
    return done();
}

PyObject *py_begin_drawing(PyObject *, PyObject *args) { return py_skip_only(E.begin_drawing, args); }
PyObject *py_end_blend_mode(PyObject *, PyObject *args) { return py_skip_only(E.end_blend_mode, args); }
PyObject *py_end_drawing(PyObject *, PyObject *args) { return py_skip_only(E.end_drawing, args); }
PyObject *py_end_texture_mode(PyObject *, PyObject *args) { return py_skip_only(E.end_texture_mode, args); }

// Both arguments are ints, so swapping them would still compile: the blend mode goes first and the
// skip flag second.
PyObject *py_begin_blend_mode(PyObject *, PyObject *args) {
    int mode, skip;
    if (!PyArg_ParseTuple(args, "ii", &mode, &skip)) return nullptr;
    E.begin_blend_mode(mode, skip);
    return done();
}

// bind_entry(name, signature): the address an importer built with `signature`
// would bind, or the importer's error.
PyObject *py_bind_entry(PyObject *, PyObject *args) {
    // This leaves E and bound alone, so a test can try a wrong name or signature without
    // disturbing the bound entries. The pointer is held under a generic function type because it
    // is only turned into an int, never called; that int can be compared with the address stored
    // in bound.
    const char *name, *signature;
    if (!PyArg_ParseTuple(args, "ss", &name, &signature)) return nullptr;
    qbrt::Ref bridge = qbrt::Ref::steal(PyImport_ImportModule(kBridge));
    if (!bridge) return nullptr;
    void (*f)() = nullptr;
    if (qbrt::import_function(bridge.get(), name, f, signature) < 0) return nullptr;
    return PyLong_FromVoidPtr(reinterpret_cast<void *>(f));
}

// ---- FakeRenderTexture ----

Py_ssize_t get_texture_calls = 0;

// The call is counted before the lookup, so a lookup that raises still counts. The result is a new
// reference owned by the caller, or null with the error set. The counter is not reset anywhere, so
// a test has to compare its value before and after.
PyObject *fake_get_texture(QbRenderTextureObject *self) {
    ++get_texture_calls;
    return PyObject_GetAttrString(self->render_texture, "texture");
}

// Only c_get_texture is given a function here; the braces value-initialise the rest of the table.
// Instances store the address of this one object, so it must outlive them.
QbRenderTextureVTable fake_vtable = [] {
    QbRenderTextureVTable v{};
    v.c_get_texture = fake_get_texture;
    return v;
}();

// PyType_GenericNew returns zeroed memory, so vtab and render_texture are null until this runs.
// The table is installed only once the argument has parsed.
int fake_init(PyObject *self, PyObject *args, PyObject *) {
    PyObject *rt;
    if (!PyArg_ParseTuple(args, "O", &rt)) return -1;
    auto *o = reinterpret_cast<QbRenderTextureObject *>(self);
    o->vtab = &fake_vtable;
    qbrt::set_field(o->render_texture, rt);
    return 0;
}

// Py_CLEAR accepts null, which covers an instance whose init failed and the size field, which this
// type does not set. FakeType is a static type, so instances hold no reference to it that would
// need releasing.
void fake_dealloc(PyObject *self) {
    auto *o = reinterpret_cast<QbRenderTextureObject *>(self);
    Py_CLEAR(o->render_texture);
    Py_CLEAR(o->size);
    Py_TYPE(self)->tp_free(self);
}

// The zero flags leave the attribute writable from Python, and T_OBJECT reads a null field as
// None.
PyMemberDef fake_members[] = {
    {"render_texture", T_OBJECT, offsetof(QbRenderTextureObject, render_texture), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// The basic size is that of the real record, so the field offsets used after a cast hold for the
// fake too. tp_free is not set here: PyType_Ready inherits it from object, and fake_dealloc relies
// on that.
PyTypeObject FakeType = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "qb_capi_consumer.FakeRenderTexture";
    t.tp_basicsize = sizeof(QbRenderTextureObject);
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_new = PyType_GenericNew;
    t.tp_init = fake_init;
    t.tp_dealloc = fake_dealloc;
    t.tp_members = fake_members;
    return t;
}();

PyObject *py_get_texture_calls(PyObject *, PyObject *) { return PyLong_FromSsize_t(get_texture_calls); }

// Function objects keep pointers into this array, so it needs static storage, and the null row
// marks its end.
PyMethodDef methods[] = {
    {"c_clear_background", py_c_clear_background, METH_VARARGS, nullptr},
    {"c_draw_texture_rec", py_c_draw_texture_rec, METH_VARARGS, nullptr},
    {"c_draw_texture_pro", py_c_draw_texture_pro, METH_VARARGS, nullptr},
    {"draw_texture_pro", py_draw_texture_pro, METH_VARARGS, nullptr},
    {"draw_texture_rec", py_draw_texture_rec, METH_VARARGS, nullptr},
    {"c_draw_texture_vec", py_c_draw_texture_vec, METH_VARARGS, nullptr},
    {"draw_texture_vec", py_draw_texture_vec, METH_VARARGS, nullptr},
    {"begin_texture_mode", py_begin_texture_mode, METH_VARARGS, nullptr},
    {"clear_background", py_clear_background, METH_VARARGS, nullptr},
    {"init_raylib_pointers", py_init_raylib_pointers, METH_VARARGS, nullptr},
    {"c_draw_texture_qbvec", py_c_draw_texture_qbvec, METH_VARARGS, nullptr},
    {"begin_drawing", py_begin_drawing, METH_VARARGS, nullptr},
    {"end_blend_mode", py_end_blend_mode, METH_VARARGS, nullptr},
    {"end_drawing", py_end_drawing, METH_VARARGS, nullptr},
    {"end_texture_mode", py_end_texture_mode, METH_VARARGS, nullptr},
    {"begin_blend_mode", py_begin_blend_mode, METH_VARARGS, nullptr},
    {"c_draw_qbtexture_qbvec", py_c_draw_qbtexture_qbvec, METH_VARARGS, nullptr},
    {"bind_entry", py_bind_entry, METH_VARARGS, nullptr},
    {"get_texture_calls", py_get_texture_calls, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The -1 says that the module keeps its state in globals, here E and the call counter, and so does
// not support sub-interpreters.
PyModuleDef def = {PyModuleDef_HEAD_INIT, "qb_capi_consumer", nullptr, -1, methods,
                   nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Readies the type, binds the bridge, then builds the module. Any failure returns null with the
// error set, and the Refs release what was already acquired.
extern "C" __attribute__((visibility("default"))) PyObject *PyInit_qb_capi_consumer() {
    if (PyType_Ready(&FakeType) < 0) return nullptr;
    qbrt::Ref bridge = qbrt::Ref::steal(PyImport_ImportModule(kBridge));
    if (!bridge) return nullptr;
    qbrt::Ref bound = qbrt::Ref::steal(PyDict_New());
    if (!bound || bind_all(bridge.get(), bound.get()) < 0) return nullptr;
    qbrt::Ref m = qbrt::Ref::steal(PyModule_Create(&def));
    // PyModule_AddObjectRef takes a reference of its own, so bound is still released by its Ref
    // and the static type keeps its own count.
    if (!m || PyModule_AddObjectRef(m.get(), "FakeRenderTexture", reinterpret_cast<PyObject *>(&FakeType)) < 0 ||
        PyModule_AddObjectRef(m.get(), "bound", bound.get()) < 0)
        return nullptr;
    // Ownership passes to the import machinery; without release() the Ref would drop the module on
    // return.
    return m.release();
}
