# cython: language_level=3, boundscheck=False, wraparound=False, initializedcheck=False
# A Cython 3 build of three bridge calls, as a team would write them: the
# texture read by attribute, tuple items by index, one call through a stored
# raylib address. For the benchmark only.
from libc.stdint cimport uintptr_t

cdef extern from *:
    """
    typedef struct { float x, y; } Vector2;
    typedef struct { float x, y, width, height; } Rectangle;
    typedef struct { unsigned int id; int width, height, mipmaps, format; } Texture2D;
    typedef struct { unsigned char r, g, b, a; } Color;
    """
    ctypedef struct Vector2:
        float x, y
    ctypedef struct Rectangle:
        float x, y, width, height
    ctypedef struct Texture2D:
        unsigned int id
        int width, height, mipmaps, format
    ctypedef struct Color:
        unsigned char r, g, b, a

ctypedef void (*DrawTextureRec_t)(Texture2D, Rectangle, Vector2, Color) noexcept nogil
ctypedef void (*ClearBackground_t)(Color) noexcept nogil

cdef DrawTextureRec_t _draw_texture_rec = NULL
cdef ClearBackground_t _clear_background = NULL


def init_raylib_pointers(dict pointers):
    global _draw_texture_rec, _clear_background
    _draw_texture_rec = <DrawTextureRec_t><uintptr_t>pointers["DrawTextureRec"]
    _clear_background = <ClearBackground_t><uintptr_t>pointers["ClearBackground"]


cdef inline unsigned char component(double d) noexcept:
    if d != d or d <= -2147483649.0 or d >= 2147483648.0:
        return 0
    return <unsigned char>(<int>d & 255)


cdef inline Color to_color(tuple c) except *:
    cdef Color col
    col.r = component(c[0])
    col.g = component(c[1])
    col.b = component(c[2])
    col.a = component(c[3]) if len(c) > 3 else 255
    return col


cdef inline Texture2D to_texture(object t) except *:
    cdef Texture2D tex
    tex.id = t.id
    tex.width = t.width
    tex.height = t.height
    tex.mipmaps = t.mipmaps
    tex.format = t.format
    return tex


def draw_texture_rec(texture, tuple source_rec, tuple position, tuple color):
    cdef Texture2D tex = to_texture(texture)
    cdef Rectangle src = Rectangle(source_rec[0], source_rec[1], source_rec[2], source_rec[3])
    cdef Vector2 pos = Vector2(position[0], position[1])
    cdef Color tint = to_color(color)
    _draw_texture_rec(tex, src, pos, tint)


def clear_background(tuple color):
    _clear_background(to_color(color))


cdef class Cache:
    cdef public dict cache

    def __init__(self):
        self.cache = {}

    def set(self, type, value):
        self.cache[type] = value

    def get(self, type not None):
        return self.cache[type]
