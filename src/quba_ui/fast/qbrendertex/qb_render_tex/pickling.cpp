// Pickling through the shared protocol: state (loaded, render_texture, size),
// layout checksum 0xd7babc0 (also 0x80a1750, 0x4dee0a1). A restored state
// joins the ownership record of the target it names (ownership.cpp), so its
// two fields go through the one writer of `render_texture` and `loaded`.
#include <cstddef>
#include "rtex.hpp"

namespace qb_render_tex {

namespace {

const qbrt::PickleField kFields[] = {
    {qbrt::FieldKind::Flag, offsetof(QbRenderTextureObject, loaded), nullptr},
    {qbrt::FieldKind::Any, offsetof(QbRenderTextureObject, render_texture), nullptr},
    {qbrt::FieldKind::OfClass, offsetof(QbRenderTextureObject, size), &S.QbVector2},
};

// The fields in state order, as the shared protocol stores them: a failed
// check leaves the earlier ones replaced.
int apply(PyObject *self, PyObject *state) {
    constexpr int n = 3;
    if (PyTuple_GET_SIZE(state) < n) {
        PyErr_Format(PyExc_ValueError, "state tuple of at least %d items expected, got %zd", n,
                     PyTuple_GET_SIZE(state));
        return -1;
    }
    int loaded = qbrt::as_truth(PyTuple_GET_ITEM(state, 0));
    if (loaded < 0) return -1;
    Self *s = reinterpret_cast<Self *>(self);
    if (owner::assign(s, PyTuple_GET_ITEM(state, 1), loaded, owner::How::Restored) < 0) return -1;
    PyObject *size = PyTuple_GET_ITEM(state, 2);
    if (size != Py_None && !PyObject_TypeCheck(size, S.QbVector2)) {
        qbrt::raise_cannot_convert(size, S.QbVector2);
        return -1;
    }
    qbrt::set_field(s->size, size);
    return qbrt::detail::apply_extra_dict(self, state, n);
}

}  // namespace

qbrt::PickleLayout pickle_layout{
    {0xd7babc0, 0x80a1750, 0x4dee0a1}, "loaded, render_texture, size", kFields, 3, {}, apply,
};

RT_PYFUNC(reduce) {
    (void)args;
    PyObject *r = nullptr;
    if (qbrt::parse_no_args("__reduce__", nargs, kwnames))
        r = qbrt::pickle_reduce(self, pickle_layout, S.core.dict, S.core.builtins);
    if (!r) QB_TB("QbRenderTexture.__reduce__");
    return r;
}

RT_PYFUNC(setstate) {
    const qbrt::Params &params = sig::setstate;
    PyObject *a[1] = {};
    PyObject *r = nullptr;
    if (qbrt::parse_args(params, args, nargs, kwnames, a)) r = qbrt::pickle_setstate(self, a[0], pickle_layout);
    if (!r) QB_TB("QbRenderTexture.__setstate__");
    return r;
}

// Module function __pyx_unpickle_QbRenderTexture(__pyx_type, __pyx_checksum, __pyx_state).
RT_PYFUNC(unpickle) {
    (void)self;
    const qbrt::Params &params = sig::unpickle;
    PyObject *a[3] = {};
    PyObject *r = nullptr;
    if (qbrt::parse_args(params, args, nargs, kwnames, a))
        r = qbrt::pickle_unpickle(&RenderTextureType, a[0], a[1], a[2], pickle_layout);
    if (!r)
        QB_TB("__pyx_unpickle_QbRenderTexture");
    return r;
}

}  // namespace qb_render_tex
