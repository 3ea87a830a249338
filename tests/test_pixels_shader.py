"""Shader uniforms set through the bridge reach the GPU: a fragment shader
writes its uniform out as the colour, and the pixel drawn in shader mode shows
the value. QbShader objects and plain objects carrying id and locs, on real
raylib, and the binding's own shader records as they are."""
import types

import pytest
from raylib import ffi

import quba_ui.core.modules as md
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as qr
from pixel_support import CLEAR, WHITE, assert_close, pixels, real, solid  # noqa: F401

HEAD = """#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
"""

# uniform declaration and colour expression per uniform kind
BODIES = {
    "vec4": ("uniform vec4 u;", "u"),
    "float": ("uniform float u;", "vec4(u, 0.0, 0.0, 1.0)"),
    "int": ("uniform int u;", "vec4(float(u) / 255.0, 0.0, 0.0, 1.0)"),
    "vec2": ("uniform vec2 u;", "vec4(u, 0.0, 1.0)"),
    "vec3": ("uniform vec3 u;", "vec4(u, 1.0)"),
    "ivec2": ("uniform ivec2 u;", "vec4(vec2(u) / 255.0, 0.0, 1.0)"),
    "float[3]": ("uniform float u[3];", "vec4(u[0], u[1], u[2], 1.0)"),
    "vec4[2]": ("uniform vec4 u[2];", "vec4(u[0].xy, u[1].zw)"),
}


@pytest.fixture(scope="module")
def shaders(raylib_window):
    loaded = {}
    for kind, (decl, expr) in BODIES.items():
        code = f"{HEAD}{decl}\nvoid main() {{ finalColor = {expr} * texture(texture0, fragTexCoord); }}\n"
        shader = md.rl.load_shader_from_memory(ffi.NULL, code)
        assert md.rl.is_shader_valid(shader), kind
        loaded[kind] = shader
    yield loaded
    for shader in loaded.values():
        md.rl.unload_shader(shader)


def as_qbshader(shader):
    return QbShader(shader.id, int(ffi.cast("uintptr_t", shader.locs)))


def as_plain(shader):
    return types.SimpleNamespace(id=shader.id, locs=int(ffi.cast("uintptr_t", shader.locs)))


def as_binding(shader):
    """The binding's own record, as raylib returned it."""
    return shader


# (uniform kind, wrapper, setter(shader object, location), colour expected)
CASES = [
    ("vec4", as_qbshader, lambda s, loc: qr.set_qbshader_value_vec4_tuple(s, loc, (0.2, 0.4, 0.6, 1.0)),
     (51, 102, 153, 255)),
    ("float", as_qbshader, lambda s, loc: qr.set_qbshader_value_float(s, loc, 0.25), (64, 0, 0, 255)),
    ("int", as_qbshader, lambda s, loc: qr.set_qbshader_value_int(s, loc, 128), (128, 0, 0, 255)),
    ("vec2", as_qbshader, lambda s, loc: qr.set_qbshader_value_vec2_qbvec(s, loc, QbVector2(0.25, 0.75)),
     (64, 191, 0, 255)),  # no 0.01 added here, unlike drawing positions
    ("vec2", as_qbshader, lambda s, loc: qr.set_qbshader_value_vec2_tuple(s, loc, (0.5, 1.0)), (128, 255, 0, 255)),
    ("vec3", as_qbshader, lambda s, loc: qr.set_qbshader_value(s, loc, (0.1, 0.5, 0.9), 2), (26, 128, 230, 255)),
    ("ivec2", as_qbshader, lambda s, loc: qr.set_qbshader_value(s, loc, (10, 200), 5), (10, 200, 0, 255)),
    ("float[3]", as_qbshader, lambda s, loc: qr.set_qbshader_value_float_v(s, loc, [0.3, 0.6, 0.9]),
     (77, 153, 230, 255)),
    ("vec4[2]", as_qbshader, lambda s, loc: qr.set_qbshader_value_vec4_v(
        s, loc, [{"x": 0.1, "y": 0.2, "z": 0.0, "w": 0.0}, {"x": 0.0, "y": 0.0, "z": 0.7, "w": 1.0}]),
     (26, 51, 179, 255)),
    ("vec4", as_plain, lambda s, loc: qr.set_shader_value_vec4_tuple(s, loc, (0.8, 0.6, 0.4, 1.0)),
     (204, 153, 102, 255)),
    ("float", as_plain, lambda s, loc: qr.set_shader_value_float(s, loc, 0.5), (128, 0, 0, 255)),
    ("vec2", as_plain, lambda s, loc: qr.set_shader_value_vec2_tuple(s, loc, (0.0, 0.25)), (0, 64, 0, 255)),
    ("vec2", as_plain, lambda s, loc: qr.set_shader_value_vec2_qbvec(s, loc, QbVector2(1.0, 0.5)),
     (255, 128, 0, 255)),
    ("vec3", as_plain, lambda s, loc: qr.set_shader_value(s, loc, (1.0, 0.0, 0.5), 2), (255, 0, 128, 255)),
    ("vec4", as_binding, lambda s, loc: qr.set_shader_value_vec4_tuple(s, loc, (0.4, 0.2, 0.8, 1.0)),
     (102, 51, 204, 255)),
    ("float", as_binding, lambda s, loc: qr.set_shader_value_float(s, loc, 0.75), (191, 0, 0, 255)),
    ("vec2", as_binding, lambda s, loc: qr.set_shader_value_vec2_qbvec(s, loc, QbVector2(0.5, 0.25)),
     (128, 64, 0, 255)),
    ("vec3", as_binding, lambda s, loc: qr.set_shader_value(s, loc, (0.0, 1.0, 0.5), 2), (0, 255, 128, 255)),
]


@pytest.mark.parametrize("kind, wrap, setter, want", CASES,
                         ids=[f"{c[1].__name__[3:]}-{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_uniform_value_reaches_the_shader(real, shaders, kind, wrap, setter, want):
    shader = wrap(shaders[kind])
    find = qr.get_qbshader_location if isinstance(shader, QbShader) else qr.get_shader_location
    loc = find(shader, "u")
    assert loc == md.rl.get_shader_location(shaders[kind], "u") != -1
    setter(shader, loc)
    src = solid(2, 2, WHITE)
    dst = solid(2, 2, CLEAR)
    with dst:
        qr.begin_shader_mode(shader)
        qr.draw_texture_vec(src.texture, (0, 0), WHITE, True)
        qr.end_shader_mode()
    for row in pixels(dst):
        for got in row:
            assert_close(got, want)


def test_outside_shader_mode_the_default_shader_draws(real, shaders):
    shader = as_qbshader(shaders["float"])
    qr.set_qbshader_value_float(shader, qr.get_qbshader_location(shader, "u"), 0.0)
    src = solid(2, 2, (10, 20, 30, 255))
    dst = solid(2, 2, CLEAR)
    with dst:
        qr.begin_shader_mode(shader)
        qr.end_shader_mode()
        qr.draw_texture_vec(src.texture, (0, 0), WHITE, True)
    assert pixels(dst)[0][0] == (10, 20, 30, 255)
