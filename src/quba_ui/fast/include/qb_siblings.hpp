// Binary interface of the sibling native classes QbVector2, QbRect, QbShader:
// their 40-byte instance records and native method tables, as the importing
// modules and the stand-ins agree on them. Slot order is fixed; only slot 0
// (`new`) of QbVector2 and QbRect is called by the drawing modules.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <cstddef>
#include <cstdint>

extern "C" {

struct qb_vector2_t {
    double x;
    double y;
};

struct QbVector2Object;
struct QbRectObject;
struct QbShaderObject;

// The `int` trailing parameters of the arithmetic slots are dispatch flags.
struct QbVector2VTable {
    PyObject *(*new_)(double x, double y);
    PyObject *(*cfrom_list)(PyObject *list);
    PyObject *(*cfrom_ints)(int x, int y);
    PyObject *(*cfrom_floats)(float x, float y);
    PyObject *(*cfrom_tuple)(PyObject *tuple);
    PyObject *(*cfrom_qbvector2)(QbVector2Object *other);
    PyObject *(*cfrom_xy)(PyObject *x, PyObject *y);
    PyObject *(*c_get_int_tuple)(QbVector2Object *self);
    PyObject *(*_add)(QbVector2Object *self, QbVector2Object *other);
    PyObject *(*_sub)(QbVector2Object *self, QbVector2Object *other);
    PyObject *(*_iadd)(QbVector2Object *self, QbVector2Object *other);
    PyObject *(*_isub)(QbVector2Object *self, QbVector2Object *other);
    PyObject *(*_imul)(QbVector2Object *self, double factor);
    PyObject *(*_sadd)(QbVector2Object *self, double x, double y);
    PyObject *(*copy)(QbVector2Object *self, int skip_dispatch);
    PyObject *(*sadd)(QbVector2Object *self, double x, double y, int skip_dispatch);
};

struct QbRectVTable {
    PyObject *(*new_)(float x, float y, float w, float h);
    PyObject *(*_add)(QbRectObject *self, QbRectObject *other);
    PyObject *(*_sub)(QbRectObject *self, QbRectObject *other);
    PyObject *(*_mul_scalar)(QbRectObject *self, float factor);
    PyObject *(*_mul_rect)(QbRectObject *self, QbRectObject *other);
    PyObject *(*_iadd)(QbRectObject *self, QbRectObject *other);
    PyObject *(*_isub)(QbRectObject *self, QbRectObject *other);
    PyObject *(*_imul)(QbRectObject *self, float factor);
    PyObject *(*union_)(QbRectObject *self, QbRectObject *other, int skip_dispatch);
    PyObject *(*from_qbvector)(QbVector2Object *pos, QbVector2Object *size);
    PyObject *(*from_qb_vector_t)(qb_vector2_t pos, qb_vector2_t size);
    int (*collide_rect)(QbRectObject *self, QbRectObject *other, int skip_dispatch);
};

struct QbShaderVTable {
    PyObject *(*c_create_from_code)(PyObject *vs_code, PyObject *fs_code);
};

struct QbVector2Object {
    PyObject_HEAD
    QbVector2VTable *vtab;
    qb_vector2_t data;
};

struct QbRectObject {
    PyObject_HEAD
    QbRectVTable *vtab;
    float x, y, w, h;
};

struct QbShaderObject {
    PyObject_HEAD
    QbShaderVTable *vtab;
    unsigned int id;
    int *locs;
};

}  // extern "C"

static_assert(sizeof(QbVector2Object) == 40 && offsetof(QbVector2Object, data) == 24);
static_assert(sizeof(QbRectObject) == 40 && offsetof(QbRectObject, x) == 24 &&
              offsetof(QbRectObject, h) == 36);
static_assert(sizeof(QbShaderObject) == 40 && offsetof(QbShaderObject, id) == 24 &&
              offsetof(QbShaderObject, locs) == 32);
