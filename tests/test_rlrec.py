"""The recording raylib: what each entry point receives comes back out of the log."""
import ctypes
import pickle

import pytest

import rlrec
from interface_counts import RAYLIB_FUNCTIONS
from rlrec import (Call, Color, CColor, CRectangle, CRenderTexture2D, CShader, CTexture2D,
                   CVector2, CVector4, Rectangle, RenderTexture2D, Shader, Texture2D,
                   Vector2, f32)

c_int, c_float, c_void_p, c_char_p = ctypes.c_int, ctypes.c_float, ctypes.c_void_p, ctypes.c_char_p

# Raylib's native signatures: restype, argtypes.
SIGNATURES = {
    "DrawTextureRec": (None, [CTexture2D, CRectangle, CVector2, CColor]),
    "DrawTexturePro": (None, [CTexture2D, CRectangle, CRectangle, CVector2, c_float, CColor]),
    "BeginBlendMode": (None, [c_int]),
    "EndBlendMode": (None, []),
    "BeginTextureMode": (None, [CRenderTexture2D]),
    "EndTextureMode": (None, []),
    "ClearBackground": (None, [CColor]),
    "BeginShaderMode": (None, [CShader]),
    "EndShaderMode": (None, []),
    "SetShaderValue": (None, [CShader, c_int, c_void_p, c_int]),
    "GetShaderLocation": (c_int, [CShader, c_char_p]),
    "BeginDrawing": (None, []),
    "EndDrawing": (None, []),
    "SetShaderValueV": (None, [CShader, c_int, c_void_p, c_int, c_int]),
}


@pytest.fixture(autouse=True)
def clean_log():
    rlrec.reset()
    yield
    rlrec.reset()


@pytest.fixture(scope="module")
def rl():
    """The entry points, called through the addresses the bridge would get."""
    addrs = rlrec.addresses()
    return {name: ctypes.CFUNCTYPE(restype, *argtypes)(addrs[name])
            for name, (restype, argtypes) in SIGNATURES.items()}


# Every field distinct, so a swapped or dropped field shows.
TEX = CTexture2D(4294967295, -640, 480, 3, 7)
TEX_REC = Texture2D(4294967295, -640, 480, 3, 7)
SHADER = CShader(77, 0xDEADBEEF0)
SHADER_REC = Shader(77, 0xDEADBEEF0)
PAYLOAD = bytes(range(1, 65))


def test_addresses_name_every_function_the_bridge_calls():
    addrs = rlrec.addresses()
    assert tuple(addrs) == rlrec.RAYLIB_NAMES == tuple(SIGNATURES)
    assert all(isinstance(a, int) and a for a in addrs.values())
    assert len(set(addrs.values())) == RAYLIB_FUNCTIONS


@pytest.mark.parametrize("ctype, size", [
    (CVector2, 8), (CVector4, 16), (CRectangle, 16), (CTexture2D, 20),
    (CRenderTexture2D, 44), (CShader, 16), (CColor, 4),
])
def test_ctypes_records_match_raylib_sizes(ctype, size):
    assert ctypes.sizeof(ctype) == size


CALL_CASES = [
    ("DrawTextureRec",
     (TEX, CRectangle(1.5, -2.25, 32.0, -10.01), CVector2(10.01, 20.01), CColor(1, 2, 254, 255)),
     (TEX_REC, Rectangle(1.5, -2.25, 32.0, f32(-10.01)), Vector2(f32(10.01), f32(20.01)),
      Color(1, 2, 254, 255))),
    ("DrawTexturePro",
     (TEX, CRectangle(1, 2, 3, 4), CRectangle(5, 6, 7, 8), CVector2(9.5, -9.5), 33.3,
      CColor(9, 8, 7, 6)),
     (TEX_REC, Rectangle(1, 2, 3, 4), Rectangle(5, 6, 7, 8), Vector2(9.5, -9.5), f32(33.3),
      Color(9, 8, 7, 6))),
    ("BeginBlendMode", (-7,), (-7,)),
    ("EndBlendMode", (), ()),
    ("BeginTextureMode",
     (CRenderTexture2D(11, CTexture2D(12, 64, 32, 1, 7), CTexture2D(13, 65, 33, 2, 19)),),
     (RenderTexture2D(11, Texture2D(12, 64, 32, 1, 7), Texture2D(13, 65, 33, 2, 19)),)),
    ("EndTextureMode", (), ()),
    ("ClearBackground", (CColor(10, 20, 30, 40),), (Color(10, 20, 30, 40),)),
    ("BeginShaderMode", (SHADER,), (SHADER_REC,)),
    ("EndShaderMode", (), ()),
    ("SetShaderValue", (SHADER, 5, PAYLOAD, 3), (SHADER_REC, 5, PAYLOAD[:16], 3)),
    ("GetShaderLocation", (SHADER, b"u_time"), (SHADER_REC, "u_time")),
    ("BeginDrawing", (), ()),
    ("EndDrawing", (), ()),
    ("SetShaderValueV", (SHADER, -1, PAYLOAD, 1, 3), (SHADER_REC, -1, PAYLOAD[:24], 1, 3)),
]


@pytest.mark.parametrize("name, c_args, expected", CALL_CASES, ids=[c[0] for c in CALL_CASES])
def test_each_call_is_logged_with_every_argument(rl, name, c_args, expected):
    rl[name](*c_args)
    assert rlrec.calls() == [Call(name, expected)]


def test_floats_are_the_float32_received(rl):
    rl["DrawTextureRec"](TEX, CRectangle(0.1, 0, 0, 0), CVector2(10.01, 0), CColor())
    (call,) = rlrec.calls()
    assert call.args[2].x == f32(10.01) != 10.01
    assert call.args[1].x == f32(0.1)


@pytest.mark.parametrize("uniform_type, size", [
    (0, 4), (1, 8), (2, 12), (3, 16), (4, 4), (5, 8), (6, 12), (7, 16),
    (8, 16), (99, 16), (-1, 16),
])
def test_set_shader_value_copies_the_size_of_its_type(rl, uniform_type, size):
    rl["SetShaderValue"](SHADER, 2, PAYLOAD, uniform_type)
    assert rlrec.calls() == [Call("SetShaderValue", (SHADER_REC, 2, PAYLOAD[:size], uniform_type))]
    assert rlrec.uniform_size(uniform_type) == size


@pytest.mark.parametrize("uniform_type, count, size", [
    (0, 1, 4), (0, 16, 64), (2, 3, 36), (3, 4, 64), (5, 2, 16), (7, 1, 16),
    (42, 2, 32), (3, 0, 0), (3, -3, 0),
])
def test_set_shader_value_v_copies_elements_times_count(rl, uniform_type, count, size):
    rl["SetShaderValueV"](SHADER, 4, PAYLOAD, uniform_type, count)
    assert rlrec.calls() == [
        Call("SetShaderValueV", (SHADER_REC, 4, PAYLOAD[:size], uniform_type, count))]


@pytest.mark.parametrize("name, c_args, expected", [
    ("SetShaderValue", (SHADER, 1, None, 0), (SHADER_REC, 1, None, 0)),
    ("SetShaderValueV", (SHADER, 1, None, 3, 2), (SHADER_REC, 1, None, 3, 2)),
    ("SetShaderValueV", (SHADER, 1, None, 3, 0), (SHADER_REC, 1, None, 3, 0)),
    ("GetShaderLocation", (SHADER, None), (SHADER_REC, None)),
])
def test_null_pointers_are_logged_as_none(rl, name, c_args, expected):
    rl[name](*c_args)
    assert rlrec.calls() == [Call(name, expected)]


def test_value_helpers_read_uniform_bytes(rl):
    vec = (ctypes.c_float * 4)(1.5, -2.0, 10.01, 0.0)
    ivec = (ctypes.c_int * 2)(-1, 2147483647)
    rl["SetShaderValue"](SHADER, 0, vec, 3)
    rl["SetShaderValue"](SHADER, 0, ivec, 5)
    first, second = rlrec.calls()
    assert rlrec.floats(first.args[2]) == (1.5, -2.0, f32(10.01), 0.0)
    assert rlrec.ints(second.args[2]) == (-1, 2147483647)


def test_null_locs_is_address_zero(rl):
    rl["BeginShaderMode"](CShader(3, None))
    assert rlrec.calls() == [Call("BeginShaderMode", (Shader(3, 0),))]


@pytest.mark.parametrize("setup, name, answer", [
    ([], "a", -1),
    ([("default", 9)], "a", 9),
    ([("a", 4)], "a", 4),
    ([("a", 4)], "b", -1),
    ([("default", 9), ("a", 4)], "b", 9),
    ([("a", 4), ("a", 6)], "a", 6),
    ([("a", 4), ("ab", 6)], "a", 4),
])
def test_get_shader_location_answers(rl, setup, name, answer):
    for key, value in setup:
        if key == "default":
            rlrec.set_location_answer(value)
        else:
            rlrec.set_location_for(key, value)
    assert rl["GetShaderLocation"](SHADER, name.encode()) == answer
    assert rlrec.calls() == [Call("GetShaderLocation", (SHADER_REC, name))]


def test_null_name_gets_the_default_answer(rl):
    rlrec.set_location_answer(3)
    rlrec.set_location_for("", 8)
    assert rl["GetShaderLocation"](SHADER, None) == 3


def test_reset_empties_the_log_and_forgets_answers(rl):
    rlrec.set_location_answer(5)
    rlrec.set_location_for("u", 6)
    rl["BeginDrawing"]()
    rlrec.reset()
    assert rlrec.calls() == [] and rlrec.count() == 0
    assert rl["GetShaderLocation"](SHADER, b"u") == -1
    assert rl["GetShaderLocation"](SHADER, b"v") == -1


def test_clear_log_keeps_answers(rl):
    rlrec.set_location_answer(5)
    rlrec.set_location_for("u", 6)
    rl["BeginDrawing"]()
    rlrec.clear_log()
    assert rlrec.calls() == []
    assert rl["GetShaderLocation"](SHADER, b"u") == 6
    assert rl["GetShaderLocation"](SHADER, b"v") == 5


def test_log_grows_without_a_cap_and_keeps_every_entry(rl):
    n = 20000
    for i in range(n):
        rl["BeginBlendMode"](i)
        rl["SetShaderValueV"](SHADER, i, PAYLOAD, 0, i % 17)
    assert rlrec.count() == 2 * n
    log = rlrec.calls()
    assert log[0::2] == [Call("BeginBlendMode", (i,)) for i in range(n)]
    assert log[1::2] == [Call("SetShaderValueV", (SHADER_REC, i, PAYLOAD[:4 * (i % 17)], 0, i % 17))
                         for i in range(n)]


def test_logging_starts_again_after_reset(rl):
    for _ in range(100):
        rl["EndDrawing"]()
    rlrec.reset()
    rl["BeginDrawing"]()
    assert rlrec.names() == ["BeginDrawing"]


def test_notes_interleave_in_call_order(rl):
    rl["BeginDrawing"]()
    rlrec.note("Marker", 1, -2)
    rl["EndDrawing"]()
    rlrec.note("Other")
    assert rlrec.calls() == [
        Call("BeginDrawing", ()), Call("Marker", (1, -2)), Call("EndDrawing", ()),
        Call("Other", (0, 0))]


# ---- the binding stand-in --------------------------------------------------------

@pytest.fixture
def binding():
    return rlrec.RecordingRl()


def test_load_render_texture_builds_distinct_targets(binding):
    a = binding.load_render_texture(64, 32)
    b = binding.load_render_texture(8, 4)
    assert rlrec.record_of(a) == RenderTexture2D(1, Texture2D(100, 64, 32, 1, 7),
                                                 Texture2D(101, 64, 32, 1, 19))
    assert rlrec.record_of(b) == RenderTexture2D(2, Texture2D(102, 8, 4, 1, 7),
                                                 Texture2D(103, 8, 4, 1, 19))
    assert binding.loaded_ids() == {1, 2}
    assert rlrec.calls() == [Call("LoadRenderTexture", (64, 32)),
                             Call("LoadRenderTexture", (8, 4))]


@pytest.mark.parametrize("width, height", [(64.0, 32), (64, None), ("64", 32)])
def test_load_render_texture_takes_ints_only(binding, width, height):
    with pytest.raises(TypeError, match="cannot be interpreted as an integer"):
        binding.load_render_texture(width, height)
    assert rlrec.calls() == [] and binding.loaded_ids() == frozenset()


def test_binding_events_interleave_with_native_calls(rl, binding):
    rt = binding.load_render_texture(16, 16)
    rl["BeginTextureMode"](CRenderTexture2D(rt.id, CTexture2D(rt.texture.id, 16, 16, 1, 7),
                                            CTexture2D(rt.depth.id, 16, 16, 1, 19)))
    rl["EndTextureMode"]()
    assert binding.is_window_ready() is True
    binding.unload_render_texture(rt)
    assert rlrec.calls() == [
        Call("LoadRenderTexture", (16, 16)),
        Call("BeginTextureMode", (rlrec.record_of(rt),)),
        Call("EndTextureMode", ()),
        Call("IsWindowReady", ()),
        Call("UnloadRenderTexture", (rt.id,)),
    ]


@pytest.mark.parametrize("proto", range(pickle.HIGHEST_PROTOCOL + 1))
def test_binding_render_texture_pickles(binding, proto):
    rt = binding.load_render_texture(64, 32)
    back = pickle.loads(pickle.dumps(rt, proto))
    assert back == rt and back is not rt
    assert type(back) is rlrec.BindingRenderTexture
    assert type(back.texture) is type(back.depth) is rlrec.BindingTexture


def test_unload_after_unload_is_reported(binding):
    rt = binding.load_render_texture(4, 4)
    other = binding.load_render_texture(4, 4)
    binding.unload_render_texture(rt)
    assert binding.unloaded_twice() == []
    binding.unload_render_texture(pickle.loads(pickle.dumps(rt)))
    binding.unload_render_texture(rt)
    assert binding.unloaded_twice() == [rt.id, rt.id]
    assert binding.loaded_ids() == {other.id}
    assert binding.unloaded_ids() == {rt.id}
    assert rlrec.names().count("UnloadRenderTexture") == 3


def test_unload_of_a_foreign_target_is_not_a_double_unload(binding):
    foreign = rlrec.BindingRenderTexture(555, rlrec.BindingTexture(1, 2, 2, 1, 7),
                                         rlrec.BindingTexture(2, 2, 2, 1, 19))
    binding.unload_render_texture(foreign)
    assert binding.unloaded_twice() == []
    assert rlrec.calls() == [Call("UnloadRenderTexture", (555,))]


@pytest.mark.parametrize("target", [None, object(), "rt"])
def test_unload_of_a_non_target_is_logged_and_refused(binding, target):
    with pytest.raises(TypeError, match="cannot unload"):
        binding.unload_render_texture(target)
    assert rlrec.calls() == [Call("UnloadRenderTexture", (None,))]


def test_failing_load_is_logged_and_loads_nothing(binding):
    err = RuntimeError("no GPU")
    binding.fail_load = err
    with pytest.raises(RuntimeError) as info:
        binding.load_render_texture(10, 20)
    assert info.value is err
    assert binding.loaded_ids() == frozenset()
    assert rlrec.calls() == [Call("LoadRenderTexture", (10, 20))]


def test_failing_unload_leaves_the_target_loaded(binding):
    rt = binding.load_render_texture(10, 20)
    binding.fail_unload = RuntimeError("busy")
    with pytest.raises(RuntimeError, match="busy"):
        binding.unload_render_texture(rt)
    assert binding.loaded_ids() == {rt.id}
    binding.fail_unload = None
    binding.unload_render_texture(rt)
    assert binding.loaded_ids() == frozenset() and binding.unloaded_twice() == []


@pytest.mark.parametrize("answer", [True, False, 0, None])
def test_is_window_ready_returns_the_flag_as_set(binding, answer):
    binding.window_ready = answer
    assert binding.is_window_ready() is answer
    assert rlrec.calls() == [Call("IsWindowReady", ())]


def test_is_window_ready_can_fail(binding):
    binding.fail_window_ready = ValueError("gone")
    with pytest.raises(ValueError, match="gone"):
        binding.is_window_ready()
    assert rlrec.names() == ["IsWindowReady"]


@pytest.mark.parametrize("name, value", [
    ("BLEND_ALPHA", 0), ("BLEND_ADDITIVE", 1), ("BLEND_MULTIPLIED", 2),
    ("BLEND_ADD_COLORS", 3), ("BLEND_SUBTRACT_COLORS", 4), ("BLEND_ALPHA_PREMULTIPLY", 5),
    ("BLEND_CUSTOM", 6), ("BLEND_CUSTOM_SEPARATE", 7),
])
def test_blend_modes_carry_raylib_codes(binding, name, value):
    assert int(getattr(binding.BlendMode, name)) == value
