// The raylib binding's own records (cffi data objects) read from their memory.
//
// cffi publishes no C interface, so nothing is assumed: the first binding-like
// object the bridge meets makes probe records with the binding's own ffi and
// checks every fact the direct read relies on (object types, C type objects,
// record sizes, field names, offsets and types, where the data pointer sits and
// what it holds). Only a check that gets a wrong answer turns the direct read
// off for the process. A look that fails for another reason (memory, a
// recursion limit, an interrupt) fails the call that made it and the next
// object looks again; so does an md.rl that is not the binding at all (none
// there yet, a test double). Whatever is not exactly a verified record takes
// the attribute path, which takes the binding's records too: null pointers
// are refused before any field is read and a pointer `locs` gives its address.
#include <cstring>
#include "bridge.hpp"

namespace quba_raylib {

namespace {

using qbrt::Ref;

constexpr const char kCffiPrefix[] = "_cffi_backend.";

inline bool is_ascii(PyObject *o, const char *s) {
    return o && PyUnicode_Check(o) && PyUnicode_CompareWithASCIIString(o, s) == 0;
}

// The probes stop at the first exception: none runs with one pending.
Ref attr(PyObject *o, const char *name) {
    return PyErr_Occurred() ? Ref() : Ref::steal(PyObject_GetAttrString(o, name));
}

template <class... A>
Ref call(PyObject *o, const char *method, const char *format, A... args) {
    return PyErr_Occurred() ? Ref() : Ref::steal(PyObject_CallMethod(o, method, format, args...));
}

Ref typeof_(PyObject *ffi, const char *cdecl) { return call(ffi, "typeof", "s", cdecl); }

// The same C type object under every name raylib declares for it.
Ref one_ctype(PyObject *ffi, const char *const *names, int n) {
    Ref first = typeof_(ffi, names[0]);
    for (int i = 1; first && i < n; ++i) {
        Ref other = typeof_(ffi, names[i]);
        if (!other || other.get() != first.get()) return Ref();
    }
    return first;
}

// An unsigned number: a Python int, or a cffi integer / pointer through uintptr_t.
bool as_address(PyObject *ffi, PyObject *o, uintptr_t &out) {
    Ref cast = call(ffi, "cast", "sO", "uintptr_t", o);
    if (!cast) return false;
    Ref n = Ref::steal(PyNumber_Long(cast.get()));
    if (!n) return false;
    unsigned long long v = PyLong_AsUnsignedLongLong(n.get());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    out = static_cast<uintptr_t>(v);
    return true;
}

bool int_is(PyObject *o, long long expected) {
    if (!o || !PyLong_CheckExact(o)) return false;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    return !overflow && v == expected;
}

struct Field {
    const char *name;
    Py_ssize_t offset;
    const char *cname;  // C type name, or null when `ctype` must be the field's type object
    PyObject *ctype;
};

// Size, kind and the field table, name by name, in order.
bool struct_is(PyObject *ffi, PyObject *ctype, Py_ssize_t size, const Field *fields, Py_ssize_t n) {
    Ref sz = call(ffi, "sizeof", "O", ctype);
    if (!sz || PyLong_AsSsize_t(sz.get()) != size || !is_ascii(attr(ctype, "kind").get(), "struct")) return false;
    Ref table = attr(ctype, "fields");
    if (!table || !PyList_CheckExact(table.get()) || PyList_GET_SIZE(table.get()) != n) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *item = PyList_GET_ITEM(table.get(), i);
        if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != 2 || !is_ascii(PyTuple_GET_ITEM(item, 0), fields[i].name))
            return false;
        PyObject *f = PyTuple_GET_ITEM(item, 1);
        Ref offset = attr(f, "offset"), bitsize = attr(f, "bitsize"), type = attr(f, "type");
        if (!int_is(offset.get(), fields[i].offset) || !int_is(bitsize.get(), -1) || !type) return false;
        if (fields[i].ctype ? type.get() != fields[i].ctype : !is_ascii(attr(type.get(), "cname").get(), fields[i].cname))
            return false;
    }
    return true;
}

bool pointer_to(PyObject *ptr, PyObject *item) {
    return ptr && is_ascii(attr(ptr, "kind").get(), "pointer") && attr(ptr, "item").get() == item;
}

// An object of the binding: of `type`, of C type `ctype`, its data pointer
// where `address` says (ffi.addressof for a record, the pointer's own value
// for a pointer), holding `bytes`.
bool holds(PyObject *obj, PyTypeObject *type, PyObject *ctype, uintptr_t address, const void *bytes, size_t n) {
    if (!obj || Py_TYPE(obj) != type) return false;
    return cdata_type(obj) == ctype && reinterpret_cast<uintptr_t>(cdata_data(obj)) == address && address != 0 &&
           std::memcmp(cdata_data(obj), bytes, n) == 0;
}

bool record_at(PyObject *ffi, PyObject *obj, uintptr_t &out) {
    Ref ptr = call(ffi, "addressof", "O", obj);
    return ptr && as_address(ffi, ptr.get(), out);
}

// p[0]: cffi serves subscripts through the mapping protocol only.
Ref item0(PyObject *p) {
    Ref zero = Ref::steal(PyLong_FromLong(0));
    return zero && !PyErr_Occurred() ? Ref::steal(PyObject_GetItem(p, zero.get())) : Ref();
}

bool fields_read(PyObject *obj, const char *const *names, const long long *values, int n) {
    for (int i = 0; i < n; ++i)
        if (!int_is(attr(obj, names[i]).get(), values[i])) return false;
    return true;
}

// Every check; true fills `out`. Python errors on the way count as a failed check.
bool verify(PyObject *ffi, BindingRecords &out) {
    static const char *const texture_names[] = {"Texture", "Texture2D", "TextureCubemap"};
    static const char *const target_names[] = {"RenderTexture", "RenderTexture2D"};
    static const char *const shader_names[] = {"Shader"};
    static const char *const texture_fields[] = {"id", "width", "height", "mipmaps", "format"};

    Ref tex_t = one_ctype(ffi, texture_names, 3), rt_t = one_ctype(ffi, target_names, 2),
        sh_t = one_ctype(ffi, shader_names, 1);
    if (!tex_t || !rt_t || !sh_t) return false;
    Ref tex_p = typeof_(ffi, "Texture *"), rt_p = typeof_(ffi, "RenderTexture *"), sh_p = typeof_(ffi, "Shader *");
    if (!pointer_to(tex_p.get(), tex_t.get()) || !pointer_to(rt_p.get(), rt_t.get()) ||
        !pointer_to(sh_p.get(), sh_t.get()))
        return false;

    const Field tf[] = {{"id", 0, "unsigned int", nullptr},
                        {"width", 4, "int", nullptr},
                        {"height", 8, "int", nullptr},
                        {"mipmaps", 12, "int", nullptr},
                        {"format", 16, "int", nullptr}};
    const Field rf[] = {{"id", 0, "unsigned int", nullptr},
                        {"texture", 4, nullptr, tex_t.get()},
                        {"depth", 24, nullptr, tex_t.get()}};
    const Field sf[] = {{"id", 0, "unsigned int", nullptr}, {"locs", 8, "int *", nullptr}};
    if (!struct_is(ffi, tex_t.get(), sizeof(Texture2D), tf, 5) ||
        !struct_is(ffi, rt_t.get(), sizeof(RenderTexture2D), rf, 3) ||
        !struct_is(ffi, sh_t.get(), sizeof(Shader), sf, 2))
        return false;

    // Probe records: an owned Texture and its pointer, an owned RenderTexture
    // and its member views, a Shader; values with the high bit set where a
    // field is unsigned, negative ones where it is signed.
    const Texture2D tex{0x89ABCDEFu, -2, 3, -40000, 5};
    const RenderTexture2D rt{0xFEDCBA98u, {0x80000001u, 64, -32, 7, 11}, {0x7FFFFFFFu, -64, 32, -7, 19}};
    const auto *loc_probe = reinterpret_cast<int32_t *>(uintptr_t{0x76543210});
    Ref tex_own = call(ffi, "new", "s[kiiii]", "Texture *", (unsigned long)tex.id, tex.width, tex.height,
                       tex.mipmaps, tex.format);
    Ref rt_own = call(ffi, "new", "s[k[kiiii][kiiii]]", "RenderTexture *", (unsigned long)rt.id,
                      (unsigned long)rt.texture.id, rt.texture.width, rt.texture.height, rt.texture.mipmaps,
                      rt.texture.format, (unsigned long)rt.depth.id, rt.depth.width, rt.depth.height,
                      rt.depth.mipmaps, rt.depth.format);
    Ref locs = call(ffi, "cast", "sk", "int *", (unsigned long)(uintptr_t)loc_probe);
    Ref sh_own = locs ? call(ffi, "new", "s[kO]", "Shader *", 0x80000003ul, locs.get()) : Ref();
    if (!tex_own || !rt_own || !sh_own) return false;
    PyTypeObject *own = Py_TYPE(tex_own.get());

    Ref tex_rec = item0(tex_own.get());
    Ref rt_rec = item0(rt_own.get());
    Ref sh_rec = item0(sh_own.get());
    if (!tex_rec || !rt_rec || !sh_rec) return false;
    Ref member = attr(rt_rec.get(), "texture"), depth = attr(rt_rec.get(), "depth");
    if (!member || !depth) return false;
    PyTypeObject *view = Py_TYPE(member.get());
    Ref tex_addr_p = call(ffi, "addressof", "O", tex_rec.get());
    if (!tex_addr_p) return false;

    uintptr_t a_tex, a_rt, a_member, a_depth, a_sh, a_tex_p;
    if (!record_at(ffi, tex_rec.get(), a_tex) || !record_at(ffi, rt_rec.get(), a_rt) ||
        !record_at(ffi, member.get(), a_member) || !record_at(ffi, depth.get(), a_depth) ||
        !record_at(ffi, sh_rec.get(), a_sh) || !as_address(ffi, tex_addr_p.get(), a_tex_p))
        return false;
    if (a_member != a_rt + offsetof(RenderTexture2D, texture) || a_depth != a_rt + offsetof(RenderTexture2D, depth) ||
        a_tex_p != a_tex)
        return false;

    // Both object types hold records and pointers alike, and neither can be
    // subclassed (the exact-type test then names every object of its kind).
    for (PyTypeObject *t : {own, view})
        if (std::strncmp(t->tp_name, kCffiPrefix, sizeof kCffiPrefix - 1) != 0 ||
            (t->tp_flags & Py_TPFLAGS_BASETYPE) || !qb_raylib::holds_cdata_head(t))
            return false;
    const struct {
        uint32_t id;
        uint32_t pad;
        const int32_t *locs;
    } sh_bytes{0x80000003u, 0, loc_probe};
    static_assert(sizeof(sh_bytes) == sizeof(Shader));
    if (!holds(tex_rec.get(), own, tex_t.get(), a_tex, &tex, sizeof tex) ||
        !holds(tex_own.get(), own, tex_p.get(), a_tex, &tex, sizeof tex) ||
        !holds(tex_addr_p.get(), view, tex_p.get(), a_tex, &tex, sizeof tex) ||
        !holds(rt_rec.get(), own, rt_t.get(), a_rt, &rt, sizeof rt) ||
        !holds(rt_own.get(), own, rt_p.get(), a_rt, &rt, sizeof rt) ||
        !holds(member.get(), view, tex_t.get(), a_member, &rt.texture, sizeof rt.texture) ||
        !holds(depth.get(), view, tex_t.get(), a_depth, &rt.depth, sizeof rt.depth) ||
        !holds(sh_rec.get(), own, sh_t.get(), a_sh, &sh_bytes, sizeof sh_bytes))
        return false;

    // And the attribute reads give what memory holds.
    const long long tex_values[] = {tex.id, tex.width, tex.height, tex.mipmaps, tex.format};
    const long long member_values[] = {rt.texture.id, rt.texture.width, rt.texture.height, rt.texture.mipmaps,
                                       rt.texture.format};
    uintptr_t locs_read = 0;
    Ref sh_locs = attr(sh_rec.get(), "locs");
    if (!fields_read(tex_rec.get(), texture_fields, tex_values, 5) ||
        !fields_read(member.get(), texture_fields, member_values, 5) || !int_is(attr(rt_rec.get(), "id").get(), rt.id) ||
        !int_is(attr(sh_rec.get(), "id").get(), 0x80000003u) || !sh_locs || !as_address(ffi, sh_locs.get(), locs_read) ||
        locs_read != reinterpret_cast<uintptr_t>(loc_probe))
        return false;

    out.own = reinterpret_cast<PyTypeObject *>(Py_NewRef(own));
    out.view = reinterpret_cast<PyTypeObject *>(Py_NewRef(view));
    out.record[kTextureRecord] = tex_t.release();
    out.pointer[kTextureRecord] = tex_p.release();
    out.record[kRenderTextureRecord] = rt_t.release();
    out.pointer[kRenderTextureRecord] = rt_p.release();
    out.record[kShaderRecord] = sh_t.release();
    out.pointer[kShaderRecord] = sh_p.release();
    return true;
}

// What a look at md.rl found.
enum class Answer { yes, no, not_the_binding, failed };

// A look that raised: memory, the recursion limit and what is no Exception
// (an interrupt) say nothing about the layout: the call fails with them.
// Anything else the probes raise is the binding answering no.
Answer after_exception() {
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError) ||
        PyErr_ExceptionMatches(PyExc_RecursionError))
        return Answer::failed;
    PyErr_Clear();
    return Answer::no;
}

// md.rl's ffi, when md.rl looks like the binding: its ffi answers typeof
// with cffi's own C type objects. A missing package service, md.rl or ffi, or
// another kind of object there (a test double) is none (Answer::not_the_binding).
Answer binding_ffi(Ref &ffi) {
    Ref md = Ref::steal(PyImport_GetModule(K.str_modules_name));  // never imports
    if (!md) return PyErr_Occurred() ? Answer::failed : Answer::not_the_binding;
    PyObject *found = nullptr;
    if (PyObject_GetOptionalAttr(md.get(), K.str_rl, &found) <= 0)
        return PyErr_Occurred() ? Answer::failed : Answer::not_the_binding;
    Ref rl = Ref::steal(found);
    if (PyObject_GetOptionalAttr(rl.get(), K.str_ffi, &found) <= 0)
        return PyErr_Occurred() ? Answer::failed : Answer::not_the_binding;
    ffi = Ref::steal(found);
    Ref probe = typeof_(ffi.get(), "Texture");
    if (!probe) {
        if (after_exception() == Answer::failed) return Answer::failed;
        return Answer::not_the_binding;
    }
    const char *name = Py_TYPE(probe.get())->tp_name;
    return std::strcmp(name, "_cffi_backend.CType") == 0 ? Answer::yes : Answer::not_the_binding;
}

// cffi's backend FFI, made once for the process: the attribute path's
// questions about cffi objects (typeof, cast) need no binding.
PyObject *backend_ffi() {
    static PyObject *ffi = nullptr;
    if (ffi) return ffi;
    Ref name = Ref::steal(PyUnicode_FromString("_cffi_backend"));
    if (!name) return nullptr;
    Ref module = Ref::steal(PyImport_GetModule(name.get()));
    if (!module) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "cffi's backend is not loaded");
        return nullptr;
    }
    Ref cls = attr(module.get(), "FFI");
    Ref made = cls ? Ref::steal(PyObject_CallNoArgs(cls.get())) : Ref();
    if (!made) return nullptr;
    ffi = made.release();
    return ffi;
}

// The first character rules out nearly every other type without a call.
bool is_cffi_object(PyObject *obj) {
    const char *name = Py_TYPE(obj)->tp_name;
    return name[0] == kCffiPrefix[0] && std::strncmp(name, kCffiPrefix, sizeof kCffiPrefix - 1) == 0;
}

// The C type of a cffi object whose kind is pointer, else null (with the
// error set when asking failed).
Ref pointer_ctype(PyObject *obj) {
    PyObject *ffi = backend_ffi();
    if (!ffi) return Ref();
    Ref ctype = call(ffi, "typeof", "O", obj);
    if (!ctype) {
        // not a cdata at all (an FFI, a C type): no pointer
        if (PyErr_ExceptionMatches(PyExc_TypeError)) PyErr_Clear();
        return Ref();
    }
    Ref kind = attr(ctype.get(), "kind");
    if (!kind) return Ref();
    return is_ascii(kind.get(), "pointer") ? ctype : Ref();
}

}  // namespace

QB_COLD const char *binding_record_first_look(PyObject *obj, RecordKind kind) {
    BindingRecords &b = S.cffi;
    if (!is_cffi_object(obj)) {
        b.plain = Py_TYPE(obj);
        return nullptr;
    }
    // Marked before any Python code runs: a call made meanwhile (this thread's
    // or another's) takes the attribute path, which reads these records too.
    b.status = BindingRecords::verifying;
    Ref ffi;
    Answer answer = binding_ffi(ffi);
    BindingRecords found;
    if (answer == Answer::yes && !verify(ffi.get(), found))
        answer = PyErr_Occurred() ? after_exception() : Answer::no;
    switch (answer) {
    case Answer::yes:
        found.status = BindingRecords::verified;
        found.plain = b.plain;
        b = found;  // published whole, no code run since the last check
        return binding_record(obj, kind);
    case Answer::no:
        b.status = BindingRecords::refused;
        return nullptr;
    case Answer::not_the_binding:
        b.status = BindingRecords::unverified;
        return nullptr;
    case Answer::failed:
        break;
    }
    b.status = BindingRecords::unverified;
    b.look_failed = true;
    QB_ASSERT(PyErr_Occurred());
    return &kNullRecord;
}

QB_COLD int cffi_other_slow(PyObject *obj, RecordKind kind, void *out, size_t size) {
    const char *rec = binding_record(obj, kind);
    if (readable(rec)) {
        std::memcpy(out, rec, size);
        return 1;
    }
    if (rec == &kNullRecord) {
        // the null pointer's RuntimeError, unless the failed look left its own
        if (!std::exchange(S.cffi.look_failed, false)) qb_raylib::raise_null_cdata(obj);
        return -1;
    }
    return qb_raylib::refuse_null_cdata(obj);
}



QB_COLD uint64_t locs_address_slow(PyObject *value) {
    if (is_cffi_object(value)) {
        Ref ctype = pointer_ctype(value);
        if (ctype) {
            uintptr_t address = 0;
            return as_address(backend_ffi(), value, address) ? address : static_cast<uint64_t>(-1);
        }
        if (PyErr_Occurred()) return static_cast<uint64_t>(-1);
    }
    return qbrt::as_size_t(value);
}

}  // namespace quba_raylib
