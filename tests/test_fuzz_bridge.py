"""Hostile arguments against every Python-visible function of the bridge:
only a return or an exception, and no raylib call from a call that raised
(set_shader_value and set_qbshader_value excepted: they call raylib and then
raise). Also: calls before the raylib addresses are in place."""
import pytest

from fuzz import harness, surface
from support import run_python


@pytest.mark.slow
@pytest.mark.parametrize("names", harness.batches(surface.bridge_targets()))
def test_bridge_functions_survive_hostile_arguments(names):
    harness.check_targets(names)


def test_every_bridge_function_is_fuzzed():
    from quba_ui.fast.raylib import quba_raylib as q
    public = {n for n, v in vars(q).items() if callable(v) and not n.startswith("__") and not isinstance(v, type)}
    assert public == {t.name for t in surface.bridge_targets()}


# Every function that reaches raylib, with well-formed arguments.
WELL_FORMED = """
from rlrec import BindingTexture, BindingRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.raylib import quba_raylib as q
T = BindingTexture(1, 8, 8, 1, 7)
RT = BindingRenderTexture(2, T, T)
class Sh: id = 1; locs = 0
S, QS, V, R = Sh(), QbShader(1, 0), QbVector2(1, 2), QbRect(1, 2, 3, 4)
CALLS = [
    ("DrawTextureRec", "draw_texture_rec", (T, (0, 0, 8, 8), (1, 2), (1, 2, 3))),
    ("DrawTextureRec", "draw_texture_rec_ez", (T, (0, 0, 8, 8), (1, 2))),
    ("DrawTextureRec", "draw_texture_vec", (T, (1, 2), (1, 2, 3), True)),
    ("DrawTextureRec", "draw_texture_vec_ez", (T, (1, 2), False)),
    ("DrawTextureRec", "draw_texture_qbvec", (T, V, R, True)),
    ("DrawTextureRec", "draw_texture_qbvec_ez", (T, V, True)),
    ("DrawTexturePro", "draw_texture_pro", (T, (0, 0, 8, 8), (0, 0, 8, 8), (0, 0), 0.0, (1, 2, 3))),
    ("BeginBlendMode", "begin_blend_mode", (0,)),
    ("EndBlendMode", "end_blend_mode", ()),
    ("BeginTextureMode", "begin_texture_mode", (RT,)),
    ("EndTextureMode", "end_texture_mode", ()),
    ("ClearBackground", "clear_background", ((1, 2, 3),)),
    ("BeginShaderMode", "begin_shader_mode", (S,)),
    ("EndShaderMode", "end_shader_mode", ()),
    ("SetShaderValue", "set_shader_value", (S, 0, (1.0,), 0)),
    ("SetShaderValue", "set_qbshader_value", (QS, 0, (1.0,), 0)),
    ("GetShaderLocation", "get_shader_location", (S, "u")),
    ("GetShaderLocation", "get_qbshader_location", (QS, "u")),
    ("SetShaderValue", "set_shader_value_vec2_qbvec", (S, 0, V)),
    ("SetShaderValue", "set_shader_value_vec2_tuple", (S, 0, (1, 2))),
    ("SetShaderValue", "set_qbshader_value_vec2_qbvec", (QS, 0, V)),
    ("SetShaderValue", "set_qbshader_value_vec2_tuple", (QS, 0, (1, 2))),
    ("SetShaderValue", "set_shader_value_vec4_tuple", (S, 0, (1, 2, 3, 4))),
    ("SetShaderValue", "set_qbshader_value_vec4_tuple", (QS, 0, (1, 2, 3, 4))),
    ("SetShaderValueV", "set_qbshader_value_vec4_v", (QS, 0, [dict(x=1, y=2, z=3, w=4)])),
    ("SetShaderValueV", "set_qbshader_value_float_v", (QS, 0, [1.0])),
    ("SetShaderValue", "set_shader_value_float", (S, 0, 1.0)),
    ("SetShaderValue", "set_qbshader_value_float", (QS, 0, 1.0)),
    ("SetShaderValue", "set_qbshader_value_int", (QS, 0, 1)),
    ("BeginDrawing", "begin_drawing", ()),
    ("EndDrawing", "end_drawing", ()),
]
"""


def test_calls_before_the_addresses_are_given_raise():
    out = run_python(WELL_FORMED + """
for slot, name, args in CALLS:
    try:
        getattr(q, name)(*args)
        print(name, "returned")
    except RuntimeError as e:
        print(name, "RuntimeError", slot in str(e))
""").stdout.splitlines()
    assert len(out) == 31
    assert [line for line in out if not line.endswith(" RuntimeError True")] == []


@pytest.mark.parametrize("filled", ["DrawTextureRec", "BeginBlendMode", "SetShaderValue", "EndDrawing"])
def test_only_the_filled_slot_reaches_raylib(filled):
    out = run_python(WELL_FORMED + f"""
import rlrec
q.init_raylib_pointers({{{filled!r}: rlrec.addresses()[{filled!r}]}})
for slot, name, args in CALLS:
    rlrec.reset()
    try:
        getattr(q, name)(*args)
        ok = slot == {filled!r}
    except RuntimeError as e:
        ok = slot != {filled!r} and slot in str(e) and not rlrec.count()
    if not ok:
        print("wrong:", name)
print("checked", len(CALLS))
""").stdout.splitlines()
    assert out == ["checked 31"]
