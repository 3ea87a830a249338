// Pickling through the shared protocol: state (loaded, render_texture, size),
// layout checksum 0xd7babc0 (also 0x80a1750, 0x4dee0a1). A restored state
// joins the ownership record of the target it names (ownership.hpp), so its
// two fields go through the one writer of `render_texture` and `loaded`.
#include <cstddef>
#include "methods.hpp"

namespace qb_render_tex {

namespace {

const qbrt::PickleField kFields[] = {
    {qbrt::FieldKind::Flag, offsetof(QbRenderTextureObject, loaded), nullptr},
    {qbrt::FieldKind::Any, offsetof(QbRenderTextureObject, render_texture), nullptr},
    {qbrt::FieldKind::OfClass, offsetof(QbRenderTextureObject, size), nullptr},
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
    Self *s = qbrt::as<Self>(self);
    if (owner::assign(s, PyTuple_GET_ITEM(state, 1), loaded, owner::How::Restored) < 0) return -1;
    PyObject *size = PyTuple_GET_ITEM(state, 2);
    if (size != Py_None && !PyObject_TypeCheck(size, I.QbVector2)) {
        qbrt::raise_cannot_convert(size, I.QbVector2);
        return -1;
    }
    qbrt::set_field(s->size, size);
    return qbrt::detail::apply_extra_dict(self, state, n);
}

}  // namespace

qbrt::PickleLayout pickle_layout{
    {0xd7babc0, 0x80a1750, 0x4dee0a1}, "loaded, render_texture, size", kFields, 3, apply,
};

PyObject *reduce_body(Self *self) {
    return qbrt::pickle_reduce(qbrt::as_object(self), pickle_layout, S.core.dict, S.core.builtins, K.g_unpickle);
}

int setstate_body(Self *self, PyObject *state) {
    qbrt::Ref done = qbrt::Ref::steal(qbrt::pickle_setstate(qbrt::as_object(self), state, pickle_layout));
    return done ? 0 : -1;
}

PyObject *unpickle_body(PyObject *type, PyObject *checksum, PyObject *state) {
    return qbrt::pickle_unpickle(&RenderTextureType, type, checksum, state, pickle_layout);
}

}  // namespace qb_render_tex
