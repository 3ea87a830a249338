"""Blits whose source holds the raylib binding's own RenderTexture: its colour
texture is read where it sits in the record, and raylib gets exactly what the
attribute reads give (every field), with the same errors and traceback
entries; the reads nothing can skip unseen are still made."""
import ctypes

import pyray
import pytest
from raylib import ffi

import rlrec
from quba_ui.fast.raylib import quba_raylib as qr
from rlrec import BindingRenderTexture, BindingTexture, Call, Color, Rectangle, Texture2D, Vector2, f32

from rtex_support import (QbRect, QbRenderTexture, QbVector2, calls, fresh, recording, rl, tb_names,  # noqa: F401
                          written_loaded)
from support import run_python

# fields with the high bit set where unsigned, negative where signed
TEX = [0x89ABCDEF, 64, -32, 3, 7]
DEPTH = [0x80000002, 64, 32, 1, 19]
RT = [0xFEDCBA98, TEX, DEPTH]


@pytest.fixture
def binding(monkeypatch):
    # the bridge verifies the binding's records through md.rl
    yield from recording(monkeypatch, pyray)


def binding_record(kind):
    """(render texture object, what keeps its memory alive)."""
    p = ffi.new("RenderTexture2D *", RT)
    return (p[0], p) if kind == "record" else (p, p)


def mirror():
    """A plain object whose attribute reads give the record's values."""
    return BindingRenderTexture(RT[0], BindingTexture(*TEX), BindingTexture(*DEPTH))


def wrap(rt):
    obj = QbRenderTexture.from_rl_render_texture(rt)
    obj.loaded = False  # written: not ours to unload when it goes
    return obj


@pytest.fixture(params=["record", "pointer"])
def source(request, binding):
    rt, keep = binding_record(request.param)
    src, dst = wrap(rt), wrap(mirror())
    dst.loaded = True
    fresh()
    yield src, dst
    dst.loaded = False
    del keep


def drawn(flip, pos, tint):
    h = 32.0 if flip else -32.0  # the record's height is -32
    return Call("DrawTextureRec", (Texture2D(*TEX), Rectangle(0.0, 0.0, 64.0, h), Vector2(f32(pos[0]), f32(pos[1])),
                                   tint))


@pytest.mark.parametrize("args, flip, pos, tint", [
    (((10, 20),), True, (10, 20), Color(255, 255, 255, 255)),
    (((1.5, -2.25), False), False, (1.5, -2.25), Color(255, 255, 255, 255)),
    (((0, 0), True, (1, 2, 3)), True, (0, 0), Color(1, 2, 3, 255)),
    (((0, 0), 0, (1, 2, 3, 4)), False, (0, 0), Color(1, 2, 3, 4)),
])
def test_fast_blit_hands_raylib_the_records_texture(source, args, flip, pos, tint):
    src, dst = source
    dst.fast_blit(src, *args)
    assert calls() == [drawn(flip, pos, tint)]


def test_blit_of_a_record_is_the_blit_of_its_mirror(source):
    src, dst = source
    dst.blit(src, (3, 4))
    by_record = fresh()
    dst.blit(wrap(mirror()), (3, 4))
    assert by_record == fresh()
    assert by_record[2] == drawn(True, (3, 4), Color(255, 255, 255, 255))


def test_the_record_is_read_at_each_blit(source):
    src, dst = source
    src.render_texture.texture.width = 8
    dst.fast_blit(src, (0, 0))
    assert calls()[0].args[0] == Texture2D(TEX[0], 8, *TEX[2:])


def assert_fails_alike(by_record, by_mirror):
    """The call over the record fails as the call over its mirror: the same
    exception, message and traceback entries, and the same raylib calls."""
    with pytest.raises(Exception) as a:
        by_record()
    log = fresh()
    with pytest.raises(Exception) as b:
        by_mirror()
    assert (type(a.value), str(a.value)) == (type(b.value), str(b.value))
    assert tb_names(a) == tb_names(b)
    assert log == fresh()


@pytest.mark.parametrize("dest, color", [((0, "x"), (1, 2, 3)), (("x", 0), (1, 2, 3)), ((0, 0), (1, "g", 3)),
                                         ((0, 0), (1, 2, 3, None)), ((0, None), (1, 2, 3)),
                                         ((0, 0), (1, 2)), ((0, 0), None)])
@pytest.mark.parametrize("method", ["fast_blit", "blit"])
def test_failures_are_the_mirrors(source, method, dest, color):
    src, dst = source
    call = getattr(dst, method)
    assert_fails_alike(lambda: call(src, dest, flip=True, color=color),
                       lambda: call(wrap(mirror()), dest, flip=True, color=color))


@pytest.mark.parametrize("args, flip, tint", [
    ((), True, Color(255, 255, 255, 0)),
    ((1, False, QbRect(1, 2, 3, 4)), False, Color(1, 2, 3, 4)),
])
def test_qbblit_hands_raylib_the_records_texture(source, args, flip, tint):
    src, dst = source
    dst.qbblit(src, QbVector2(10, 20), *args)
    log = calls()
    assert [c.name for c in log] == ["BeginBlendMode", "BeginTextureMode", "DrawTextureRec", "EndTextureMode",
                                     "EndBlendMode"]
    assert log[2] == drawn(flip, (10.01, 20.01), tint)


class BadY(QbVector2):
    @property
    def y(self):
        raise LookupError("no y")


def test_a_qbblit_failure_is_the_mirrors(source):
    src, dst = source
    assert_fails_alike(lambda: dst.qbblit(src, BadY(1, 2)), lambda: dst.qbblit(wrap(mirror()), BadY(1, 2)))


def test_an_empty_raylib_slot_is_the_first_error(source):
    src, dst = source
    qr.init_raylib_pointers(dict(rlrec.addresses(), DrawTextureRec=0))
    with pytest.raises(RuntimeError) as e:
        dst.fast_blit(src, (0, "x"))
    assert "DrawTextureRec" in str(e.value)
    assert tb_names(e)[:2] == ["QbRenderTexture.fast_blit", "QbRenderTexture.c_fast_blit"]


# A C function that sets MemoryError and returns: a raylib that leaves an exception pending.
NO_MEMORY = ctypes.cast(ctypes.pythonapi.PyErr_NoMemory, ctypes.c_void_p).value


@pytest.mark.parametrize("method", ["blit", "qbblit"])
def test_an_empty_begin_texture_mode_slot_fails_as_for_the_mirror(source, method):
    # the target's record goes to BeginTextureMode in place: the same refusal
    src, dst = source
    rt, keep = binding_record("record")
    btarget = wrap(rt)
    btarget.loaded = True
    try:
        qr.init_raylib_pointers(dict(rlrec.addresses(), BeginTextureMode=0))
        assert_fails_alike(lambda: BLITS[method](btarget, src), lambda: BLITS[method](dst, src))
    finally:
        qr.init_raylib_pointers(rlrec.addresses())
        btarget.loaded = False
        del keep


BLITS = {"blit": lambda d, s: d.blit(s, (1, 2)), "qbblit": lambda d, s: d.qbblit(s, QbVector2(1.0, 2.0)),
         "fast_blit": lambda d, s: d.fast_blit(s, (1, 2))}


@pytest.mark.parametrize("method, slot", [("blit", "BeginTextureMode"), ("blit", "DrawTextureRec"),
                                          ("qbblit", "BeginTextureMode"), ("qbblit", "DrawTextureRec"),
                                          ("fast_blit", "DrawTextureRec")])
def test_an_exception_left_by_raylib_ends_the_blit(source, method, slot):
    # what raylib left pending is the step's failure: nothing after it is called
    src, dst = source
    outcomes = []
    for s in (src, wrap(mirror())):
        qr.init_raylib_pointers(dict(rlrec.addresses(), **{slot: NO_MEMORY}))
        fresh()
        with pytest.raises(MemoryError) as e:
            BLITS[method](dst, s)
        outcomes.append((fresh(), tb_names(e)))
    qr.init_raylib_pointers(rlrec.addresses())
    assert outcomes[0] == outcomes[1]
    # the failing slot is no recorded call: the one before it is the log's last
    assert all(c.name not in ("EndTextureMode", "EndBlendMode") for c in outcomes[0][0])
    assert outcomes[0][1][0] == f"QbRenderTexture.{method}"


# ---- the reads that cannot be skipped unseen ----------------------------------------------

def counting(base, name):
    """A subclass of `base` whose attribute `name` counts its reads."""
    cls = type(base.__name__, (base,), {"seen": 0})

    def read(self):
        cls.seen += 1
        return 1.0
    setattr(cls, name, property(read))
    return cls


Height = counting(QbRenderTexture, "height")
Y = counting(QbVector2, "y")


@pytest.mark.parametrize("flip", [True, False])
def test_an_overridden_height_is_read_for_a_two_item_destination(rl, flip):
    src = Height(QbVector2(4, 4))
    fresh()
    Height.seen = 0
    src.fast_blit(src, (0, 0), flip)
    assert Height.seen == 1 and [c.name for c in calls()] == ["DrawTextureRec"]


def test_a_size_whose_y_is_overridden_is_read_for_a_two_item_destination(source):
    src, dst = source
    src.size = Y(64, 32)
    Y.seen = 0
    dst.fast_blit(src, (0, 0))
    assert Y.seen == 1 and [c.name for c in calls()] == ["DrawTextureRec"]


def test_a_binding_record_met_first_by_a_blit():
    # a fresh process: the blit's texture read is the bridge's first look
    out = run_python("""
import pyray, rlrec
from raylib import ffi
import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as qr
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
md.rl = pyray
qr.init_raylib_pointers(rlrec.addresses())
p = ffi.new("RenderTexture2D *", [5, [0x89ABCDEF, 64, -32, 3, 7], [6, 64, 32, 1, 19]])
src = QbRenderTexture.from_rl_render_texture(p)
src.loaded = False
rlrec.reset()
src.fast_blit(src, (1, 2))
src.fast_blit(src, (1, 2))
for c in rlrec.calls():
    print(c.name, tuple(c.args[0]), tuple(c.args[1]))
""")
    line = "DrawTextureRec (2309737967, 64, -32, 3, 7) (0.0, 0.0, 64.0, 32.0)"
    assert out.stdout.splitlines()[-2:] == [line, line]


# ---- binding records of another kind ----------------------------------------------------
# Only the binding's RenderTexture is read in place as a target or a source;
# a record of another kind (a 20-byte Texture where 44 bytes are needed, a
# Shader, a Rectangle) takes the attribute path and fails as its attribute
# reads do, before raylib draws anything.

WRONG_KINDS = {
    "Texture": lambda: ffi.new("Texture *", TEX),
    "Texture2D pointer": lambda: ffi.new("Texture2D *", TEX),
    "Shader": lambda: ffi.new("Shader *", [5, ffi.NULL]),
    "Rectangle": lambda: ffi.new("Rectangle *", [1, 2, 3, 4]),
}


def wrong_kind(kind, record_or_pointer):
    """(a loaded render texture holding a binding record of another kind, that
    record, a loaded one holding the mirror, what keeps the record alive)."""
    p = WRONG_KINDS[kind]()
    rec = p[0] if record_or_pointer == "record" else p
    other = wrap(mirror())
    other.loaded = True
    fresh()
    return written_loaded(rec, 64, 32), rec, other, p


def attribute_error(record, name):
    with pytest.raises(AttributeError) as ei:
        getattr(record, name)
    return str(ei.value)


@pytest.mark.parametrize("kind", list(WRONG_KINDS))
@pytest.mark.parametrize("record_or_pointer", ["record", "pointer"])
@pytest.mark.parametrize("blit", [
    lambda dst, src: dst.fast_blit(src, (1, 2)),
    lambda dst, src: dst.fast_blit(src, (1, 2, 3, 4)),
    lambda dst, src: dst.blit(src, (1, 2)),
    lambda dst, src: dst.qbblit(src, QbVector2(1, 2)),
    lambda dst, src: dst.qbblit(src, QbVector2(1, 2), 0, False, QbRect(1, 2, 3, 4)),
], ids=["fast_blit", "fast_blit rect", "blit", "qbblit", "qbblit tinted"])
def test_a_source_holding_a_record_of_another_kind_fails_as_its_attributes_do(binding, kind, record_or_pointer,
                                                                              blit):
    src, rec, dst, keep = wrong_kind(kind, record_or_pointer)
    with pytest.raises(AttributeError) as ei:
        blit(dst, src)
    assert str(ei.value) == attribute_error(rec, "texture")
    assert [c for c in calls() if c.name.startswith("Draw")] == []
    src.loaded = dst.loaded = False


@pytest.mark.parametrize("kind", list(WRONG_KINDS))
@pytest.mark.parametrize("record_or_pointer", ["record", "pointer"])
@pytest.mark.parametrize("begin", [
    lambda dst, src: dst.blit(src, (1, 2)),
    lambda dst, src: dst.qbblit(src, QbVector2(1, 2)),
    lambda dst, src: dst.clear((1, 2, 3)),
    lambda dst, src: dst.__enter__(),
    lambda dst, src: qr.begin_texture_mode(dst),
], ids=["blit", "qbblit", "clear", "with", "begin_texture_mode"])
def test_a_target_holding_a_record_of_another_kind_fails_as_its_attributes_do(binding, kind, record_or_pointer,
                                                                              begin):
    dst, rec, src, keep = wrong_kind(kind, record_or_pointer)
    with pytest.raises(AttributeError) as ei:
        begin(dst, src)
    # the target's fields are read in order: id first (a Texture and a Shader have one), then texture
    first_missing = "id" if kind == "Rectangle" else "texture"
    assert str(ei.value) == attribute_error(rec, first_missing)
    # (a blit's blend mode comes before its target, as it always does)
    assert [c for c in calls() if c.name.startswith(("Draw", "BeginTextureMode", "Clear"))] == []
    src.loaded = dst.loaded = False


# ---- from_rl_render_texture and the ownership key over the binding's records -------------------

@pytest.mark.parametrize("verified", [False, True], ids=["before the first look", "read in place"])
@pytest.mark.parametrize("kind", ["record", "pointer"])
def test_wrapping_the_binding_record_is_wrapping_its_mirror(binding, monkeypatch, kind, verified):
    import quba_ui.core.modules as md
    rt, keep = binding_record(kind)
    if verified:  # the bridge's first look verifies the record kinds
        qr.begin_texture_mode(rt)
        qr.end_texture_mode()
    recorder = rlrec.RecordingRl()  # unloads without real raylib
    monkeypatch.setattr(md, "rl", recorder)
    a, b = QbRenderTexture.from_rl_render_texture(rt), QbRenderTexture.from_rl_render_texture(mirror())
    assert (a.loaded, a.width, a.height) == (b.loaded, b.width, b.height) == (True, 64.0, -32.0)
    assert (a.get_width(), a.get_height()) == (b.get_width(), b.get_height())
    # the key is the record's id: another wrap of a record with the same id is the same target
    p2 = ffi.new("RenderTexture2D *", RT)
    twin = QbRenderTexture.from_rl_render_texture(p2[0] if kind == "record" else p2)
    fresh()
    twin.kill()
    assert a.loaded is False and b.loaded is False  # one target: the mirror has its id too
    assert [c.args for c in calls() if c.name == "UnloadRenderTexture"] == [(RT[0],)]
    a.loaded = b.loaded = False
    del keep, p2
