// Binary interface of QbRenderTexture: the 48-byte instance record and the
// 14-slot native method table that the bridge and other native modules use.
// Overridable slots (5 to 11) take a trailing dispatch flag: 0 asks for the
// override check, anything else skips it.
#pragma once
#include <Python.h>
#include <cstddef>
#include "qb_siblings.hpp"

extern "C" {

struct QbRenderTextureObject;

struct QbRenderTextureVTable {
    void (*c_fast_blit)(QbRenderTextureObject *self, QbRenderTextureObject *qb_texture, PyObject *dest, int flip,
                        PyObject *color);
    void (*c_fast_blit_texture)(QbRenderTextureObject *self, PyObject *texture, PyObject *dest, int flip,
                                PyObject *color);
    void (*c_fast_qbblit)(QbRenderTextureObject *self, QbRenderTextureObject *qb_texture, QbVector2Object *dest,
                          int blend_mode, int flip, QbRectObject *color);
    void (*c_fast_clear)(QbRenderTextureObject *self, PyObject *color);
    void (*c_clear)(QbRenderTextureObject *self, PyObject *color);
    void (*clear)(QbRenderTextureObject *self, PyObject *color, int skip_dispatch);
    void (*fast_clear)(QbRenderTextureObject *self, PyObject *color, int skip_dispatch);
    void (*fill)(QbRenderTextureObject *self, PyObject *color, int skip_dispatch);
    void (*kill)(QbRenderTextureObject *self, int skip_dispatch);
    PyObject *(*get_rect)(QbRenderTextureObject *self, int skip_dispatch);
    double (*get_height)(QbRenderTextureObject *self, int skip_dispatch);
    double (*get_width)(QbRenderTextureObject *self, int skip_dispatch);
    PyObject *(*c_get_texture)(QbRenderTextureObject *self);
    QbRenderTextureObject *(*new_)(QbVector2Object *size);
};

struct QbRenderTextureObject {
    PyObject_HEAD
    QbRenderTextureVTable *vtab;
    PyObject *render_texture;
    PyObject *size;
    int loaded;
    // Private to qb_render_tex (its ownership record); it fills what was padding,
    // so the 48-byte layout other modules check is unchanged.
    unsigned int claim;
};

}  // extern "C"

static_assert(sizeof(QbRenderTextureObject) == 48);
static_assert(offsetof(QbRenderTextureObject, render_texture) == 24 && offsetof(QbRenderTextureObject, size) == 32 &&
              offsetof(QbRenderTextureObject, loaded) == 40);
