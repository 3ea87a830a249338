"""The bridge module: its start, its namespace, init_raylib_pointers and frames."""
import pytest
import rlrec

from support import IntOnly, IntReturnsStr, run_python

import quba_ui.fast.raylib.quba_raylib as qr

MODULE = "quba_ui.fast.raylib.quba_raylib"
ENTRY_NAMES = rlrec.RAYLIB_NAMES

PUBLIC_ORDER = [
    "init_raylib_pointers", "draw_texture_rec", "draw_texture_rec_ez", "draw_texture_vec",
    "draw_texture_vec_ez", "draw_texture_qbvec", "_base_color_qbvec_ez", "draw_texture_qbvec_ez",
    "draw_texture_pro", "begin_blend_mode", "end_blend_mode", "begin_texture_mode", "end_texture_mode",
    "clear_background", "begin_shader_mode", "end_shader_mode", "set_shader_value", "set_qbshader_value",
    "get_shader_location", "get_qbshader_location", "set_shader_value_vec2_qbvec",
    "set_shader_value_vec2_tuple", "set_qbshader_value_vec2_qbvec", "set_qbshader_value_vec2_tuple",
    "set_shader_value_vec4_tuple", "set_qbshader_value_vec4_tuple", "set_qbshader_value_vec4_v",
    "set_qbshader_value_float_v", "set_shader_value_float", "set_qbshader_value_float",
    "set_qbshader_value_int", "begin_drawing", "end_drawing", "__test__",
]


@pytest.fixture
def recorded():
    qr.init_raylib_pointers(rlrec.addresses())
    rlrec.reset()
    yield rlrec
    rlrec.reset()


# ---- namespace -------------------------------------------------------------

def test_namespace_order():
    # in a fresh interpreter: other tests rebind _base_color_qbvec_ez
    out = run_python(f"""
        import {MODULE} as qr
        print([n for n in vars(qr) if n in {PUBLIC_ORDER!r}] == {PUBLIC_ORDER!r}, qr.__test__,
              "__pyx_capi__" in vars(qr))
    """).stdout
    assert out.split() == ["True", "{}", "True"]


def test_no_native_only_names_exposed():
    for name in ("c_draw_texture_rec", "c_clear_background", "begin_qbshader_mode",
                 "c_draw_qbtexture_qbvec"):
        assert not hasattr(qr, name)


@pytest.mark.parametrize("name", [n for n in PUBLIC_ORDER if n not in ("_base_color_qbvec_ez", "__test__")])
def test_function_objects(name):
    f = getattr(qr, name)
    assert f.__module__ == MODULE
    assert f.__qualname__ == name
    assert f.__name__ == name
    assert f.__doc__ is None
    assert f.__globals__ is vars(qr)
    assert f.__defaults__ is None


def test_function_object_binds_as_method_and_pickles_by_name():
    import pickle

    class Holder:
        pass

    Holder.f = qr.end_drawing
    bound = Holder().f
    assert bound.__func__ is qr.end_drawing
    assert pickle.loads(pickle.dumps(qr.end_drawing)) is qr.end_drawing


# ---- init_raylib_pointers ----------------------------------------------------

class IntSub(int):
    pass


def test_empty_dict_changes_nothing_and_returns_none(recorded):
    assert qr.init_raylib_pointers({}) is None
    qr.begin_drawing()
    assert rlrec.names() == ["BeginDrawing"]


def test_partial_fill_keeps_other_slots(recorded):
    addrs = rlrec.addresses()
    qr.init_raylib_pointers({"BeginDrawing": addrs["EndDrawing"]})
    qr.begin_drawing()
    assert rlrec.names() == ["EndDrawing"]
    qr.init_raylib_pointers({"EndDrawing": addrs["BeginDrawing"]})
    rlrec.reset()
    qr.begin_drawing()
    qr.end_drawing()
    assert rlrec.names() == ["EndDrawing", "BeginDrawing"]


def test_failure_stops_at_failing_key(recorded):
    addrs = rlrec.addresses()
    swapped = {"DrawTextureRec": addrs["DrawTextureRec"], "BeginDrawing": -1,
               "EndDrawing": addrs["BeginDrawing"]}
    with pytest.raises(OverflowError, match="^can't convert negative value to size_t$"):
        qr.init_raylib_pointers(swapped)
    # rows after the failing one keep their old contents
    qr.end_drawing()
    assert rlrec.names() == ["EndDrawing"]


@pytest.mark.parametrize("convert", [
    lambda a: a, IntOnly, IntSub, lambda a: float(a) + 0.7,
], ids=["int", "__int__", "int-subclass", "float-truncated"])
def test_address_conversion_rules(recorded, convert):
    # the EndDrawing slot is pointed at the recording BeginDrawing, so the
    # stored address shows in what raylib receives
    qr.init_raylib_pointers({"EndDrawing": convert(rlrec.addresses()["BeginDrawing"])})
    qr.end_drawing()
    assert rlrec.names() == ["BeginDrawing"]
    qr.init_raylib_pointers(rlrec.addresses())


@pytest.mark.parametrize("value, exc, message", [
    (-1, OverflowError, "can't convert negative value to size_t"),
    (2**64, OverflowError, None),
    ("5", TypeError, "an integer is required"),
    (None, TypeError, "an integer is required"),
    (IntReturnsStr(), TypeError, "__int__ returned non-int (type str)"),
    (IntOnly(-3), OverflowError, "can't convert negative value to size_t"),
])
def test_address_conversion_errors(value, exc, message):
    with pytest.raises(exc) as info:
        qr.init_raylib_pointers({"BeginDrawing": value})
    if message is not None:
        assert str(info.value) == message


def test_int_subclass_from_int_warns():
    class Sub(int):
        pass

    class Odd:
        def __int__(self):
            return Sub(1)

    with pytest.warns(DeprecationWarning) as rec:
        qr.init_raylib_pointers({"LowercaseIgnored": 0, "BeginDrawing": Odd()})
    assert str(rec[0].message) == (
        "__int__ returned non-int (type Sub).  The ability to return an instance of a strict "
        "subclass of int is deprecated, and may be removed in a future version of Python.")


def test_keys_matched_exactly(recorded):
    qr.init_raylib_pointers({"begindrawing": 0, "BEGINDRAWING": 0, 5: 0, "Other": "x"})
    qr.begin_drawing()
    assert rlrec.names() == ["BeginDrawing"]


@pytest.mark.parametrize("pointers, message", [
    (None, "'NoneType' object is not iterable"),
    ([], "Argument 'pointers' has incorrect type (expected dict, got list)"),
])
def test_init_raylib_pointers_argument_errors(pointers, message):
    with pytest.raises(TypeError) as info:
        qr.init_raylib_pointers(pointers)
    assert str(info.value) == message


def test_dict_subclass_refused():
    class D(dict):
        pass

    with pytest.raises(TypeError, match=r"^Argument 'pointers' has incorrect type \(expected dict, got D\)$"):
        qr.init_raylib_pointers(D())


def test_keyword_form_and_traceback_entry():
    qr.init_raylib_pointers(pointers={})
    try:
        qr.init_raylib_pointers({"BeginDrawing": "x"})
    except TypeError as e:
        names = [f.name for f in __import__("traceback").extract_tb(e.__traceback__)]
    assert f"{MODULE}.init_raylib_pointers" in names


# ---- frames ------------------------------------------------------------------

def test_begin_end_drawing_reach_raylib(recorded):
    assert qr.begin_drawing() is None
    assert qr.end_drawing() is None
    assert rlrec.calls() == [rlrec.Call("BeginDrawing", ()), rlrec.Call("EndDrawing", ())]


def test_null_slot_is_refused_not_called():
    proc = run_python("""
        import quba_ui.fast.raylib.quba_raylib as qr
        for f in (qr.begin_drawing, qr.end_drawing):
            try:
                f()
            except RuntimeError as e:
                print(e)
    """)
    assert proc.stdout.splitlines() == [
        "raylib function BeginDrawing has no address: pass it to init_raylib_pointers() first",
        "raylib function EndDrawing has no address: pass it to init_raylib_pointers() first",
    ]
