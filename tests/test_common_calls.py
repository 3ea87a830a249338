"""The common call is the declared call. A Python function takes positional
arguments of exact types (True or False, one-digit ints, exact floats, exact
tuples, exact instances) without its parser, the drawing calls and the blits
read the binding's own records in place and call raylib themselves; every
other form goes the declared way. Either way raylib gets the same calls with
the same records, field for field, and the caller the same result or the same
exception, message and traceback entries.

The oracles: the same call with its last argument given by keyword (which the
parser lays out), and the same call over plain mirrors of the binding's
records (which are read by attribute)."""
import math

import pyray
import pytest
from raylib import ffi

import quba_ui.core.modules as md
import rlrec
from quba_ui.core.enums import CacheType
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.qubacache.qubacache import Cache
from quba_ui.fast.raylib import quba_raylib as q
from rlrec import BindingRenderTexture, BindingTexture

from bridge_support import NO_MEMORY, Pair, tb_names
from rtex_support import QbRenderTexture, recording


class IntSub(int):
    pass


class FloatSub(float):
    pass


class TupleSub(tuple):
    pass


class Indexed:
    def __index__(self):
        return 3


class Floaty:
    def __float__(self):
        return 2.5


class Truthy:
    def __bool__(self):
        return True


class BadTruth:
    def __bool__(self):
        raise ZeroDivisionError("no truth")


class SubVector(QbVector2):
    pass


class SubRect(QbRect):
    pass


nan, inf = math.nan, math.inf
# Numbers at the edges of each way of reading them: one digit or two, the
# sign, zero and minus zero, the 32-bit range, what truncates or wraps as a
# colour component, and what only the number protocols take.
NUMBERS = [0, 1, -1, 37, -37, 255, 256, 300, 2**30 - 1, 2**30, -(2**30 - 1), -(2**30), 2**31 - 1, 2**31,
           -(2**31), -(2**31) - 1, 2**64, 0.0, -0.0, 0.5, -2.75, 255.9, -0.5, 1e10, -1e10, 2147483648.0,
           -2147483648.0, nan, inf, -inf, True, False, IntSub(5), FloatSub(2.5), Indexed(), Floaty(), "1", None]
TRUTHS = [True, False, 1, 0, 2.5, None, "", "x", (), Truthy(), BadTruth()]


def outcome(call):
    """What a call gives the caller and raylib: its result or its exception
    (type, message, the package's traceback entries), and raylib's log. NaN
    and the sign of zero compare by their text."""
    rlrec.reset()
    try:
        result = ("returned", repr(call()))
    except Exception as e:  # noqa: BLE001 - every failure is compared
        result = ("raised", type(e), str(e), tb_names(pytest.ExceptionInfo.from_exception(e)))
    return result, repr(rlrec.calls())


def assert_alike(common, declared, what):
    got, want = outcome(common), outcome(declared)
    assert got == want, what


def variants(template, position):
    """`template` (a tuple) with each of NUMBERS at `position`."""
    for n in NUMBERS:
        t = list(template)
        t[position] = n
        yield n, tuple(t)


# ---- the bridge: the binding's records against their mirrors, positional against keyword --------

@pytest.fixture
def binding(monkeypatch):
    monkeypatch.setattr(md, "rl", pyray)
    q.init_raylib_pointers(rlrec.addresses())
    rlrec.reset()


TEX = [0x89ABCDEF, 64, -32, 3, 7]
RT = [0xFEDCBA98, TEX, [0x80000002, 64, 32, 1, 19]]


def mirror_rt():
    """A plain object whose attribute reads give RT's values."""
    return BindingRenderTexture(RT[0], BindingTexture(*TEX), BindingTexture(*RT[2]))


@pytest.fixture
def texture(binding):
    p = ffi.new("Texture2D *", TEX)
    yield p[0], BindingTexture(*TEX)
    del p


# (name, call(texture, *tuples), the tuples it takes, the same call with its last argument by keyword)
DRAWS = [
    ("rec", lambda t, a, b, c: q.draw_texture_rec(t, a, b, c), [(0, 0, 32, 32), (10, 20), (255, 128, 0, 255)],
     lambda t, a, b, c: q.draw_texture_rec(t, a, b, color=c)),
    ("vec", lambda t, a, b: q.draw_texture_vec(t, a, b, True), [(10, 20), (255, 128, 0)],
     lambda t, a, b: q.draw_texture_vec(t, a, b, flip=True)),
    ("pro", lambda t, a, b, c, d: q.draw_texture_pro(t, a, b, c, 45.0, d),
     [(0.0, 0.0, 32.0, 32.0), (100.0, 100.0, 32.0, 32.0), (16.0, 16.0), (1, 2, 3, 4)],
     lambda t, a, b, c, d: q.draw_texture_pro(t, a, b, c, 45.0, color=d)),
    ("clear", lambda t, a: q.clear_background(a), [(1, 2, 3, 4)], lambda t, a: q.clear_background(color=a)),
]
DRAW_SLOTS = [(name, i, j) for name, _, tuples, _ in DRAWS for i, t in enumerate(tuples) for j in range(len(t))]


@pytest.mark.parametrize("name, arg, item", DRAW_SLOTS)
def test_drawing_over_the_binding_records_is_drawing_over_their_mirrors(texture, name, arg, item):
    record, mirror = texture
    _, call, tuples, by_keyword = next(d for d in DRAWS if d[0] == name)
    for n, t in variants(tuples[arg], item):
        args = list(tuples)
        args[arg] = t
        assert_alike(lambda: call(record, *args), lambda: call(mirror, *args), (name, arg, n))
        assert_alike(lambda: call(record, *args), lambda: by_keyword(record, *args), (name, arg, n, "keyword"))


def as_float(n):
    """The float rule's double, or None where it raises."""
    return float(n) if isinstance(n, (int, float, Floaty)) else None


def component(n):
    """The colour-component rule: truncated toward zero to a signed 32-bit
    integer, its low eight bits; NaN or out of range gives 0."""
    d = as_float(n)
    if d is None:
        return None
    if math.isnan(d) or math.isinf(d) or not -(2**31) <= math.trunc(d) < 2**31:
        return 0
    return math.trunc(d) & 255


def f32(d):
    try:
        return rlrec.f32(d)
    except OverflowError:  # beyond single precision: an infinity, as C rounds it
        return math.copysign(inf, d)


def rule_call(src, pos, col):
    """The DrawTextureRec call the number rules give, or None where one raises."""
    floats = [as_float(n) for n in (*src, *pos)]
    comps = [component(n) for n in col]
    if None in floats or None in comps:
        return None
    r = rlrec.Rectangle(*map(f32, floats[:4]))
    v = rlrec.Vector2(*map(f32, floats[4:]))
    return repr([rlrec.Call("DrawTextureRec", (rlrec.Texture2D(*TEX), r, v, rlrec.Color(*comps, *([255] * (4 - len(comps))))))])


@pytest.mark.parametrize("arg, item", [(0, 0), (0, 3), (1, 1), (2, 0), (2, 3)])
def test_numbers_read_in_place_follow_the_number_rules(texture, arg, item):
    record, _ = texture
    tuples = [(0, 0, 32, 32), (10, 20), (255, 128, 0, 255)]
    for n, t in variants(tuples[arg], item):
        args = list(tuples)
        args[arg] = t
        want = rule_call(*args)
        if want is None:
            continue
        result, log = outcome(lambda: q.draw_texture_rec(record, *args))
        assert (result, log) == (("returned", "None"), want), n


TUPLE_FORMS = [(1, 2, 3), (1, 2, 3, 4), (1, 2, 3, 4, 5), (1, 2), (), TupleSub((1, 2, 3, 4)), Pair(1, 2), [1, 2, 3],
               None, "123", 7]


@pytest.mark.parametrize("name", [d[0] for d in DRAWS])
def test_tuples_of_every_form(texture, name):
    record, mirror = texture
    _, call, tuples, by_keyword = next(d for d in DRAWS if d[0] == name)
    for arg in range(len(tuples)):
        for form in TUPLE_FORMS:
            args = list(tuples)
            args[arg] = form
            assert_alike(lambda: call(record, *args), lambda: call(mirror, *args), (arg, form))
            assert_alike(lambda: call(record, *args), lambda: by_keyword(record, *args), (arg, form, "keyword"))


# Binding records of another kind where a Texture or a RenderTexture is read:
# the common call reads only the declared kind in place, so each takes the
# declared way and fails as its attribute reads do.
OTHER_RECORDS = {
    "RenderTexture": lambda: ffi.new("RenderTexture2D *", RT),
    "Shader": lambda: ffi.new("Shader *", [3, ffi.NULL]),
    "Rectangle": lambda: ffi.new("Rectangle *", [1, 2, 3, 4]),
    "Texture": lambda: ffi.new("Texture2D *", TEX),
}


@pytest.mark.parametrize("kind", list(OTHER_RECORDS))
@pytest.mark.parametrize("form", ["record", "pointer"])
def test_binding_records_of_another_kind(binding, kind, form):
    p = OTHER_RECORDS[kind]()
    rec = p[0] if form == "record" else p
    calls = [  # (common, declared); the first four take a Texture, then a RenderTexture, then a Shader
        (lambda: q.draw_texture_rec(rec, (0, 0, 1, 1), (1, 2), (3, 4, 5)),
         lambda: q.draw_texture_rec(rec, (0, 0, 1, 1), (1, 2), color=(3, 4, 5))),
        (lambda: q.draw_texture_vec(rec, (1, 2), (3, 4, 5), True),
         lambda: q.draw_texture_vec(rec, (1, 2), (3, 4, 5), flip=True)),
        (lambda: q.draw_texture_qbvec(rec, QbVector2(1, 2), QbRect(1, 2, 3, 4), True),
         lambda: q.draw_texture_qbvec(rec, QbVector2(1, 2), QbRect(1, 2, 3, 4), flip=True)),
        (lambda: q.draw_texture_pro(rec, (0, 0, 1, 1), (1, 2, 3, 4), (0, 0), 1.0, (3, 4, 5)),
         lambda: q.draw_texture_pro(rec, (0, 0, 1, 1), (1, 2, 3, 4), (0, 0), 1.0, color=(3, 4, 5))),
        (lambda: q.begin_texture_mode(rec), lambda: q.begin_texture_mode(target=rec)),
        (lambda: q.begin_shader_mode(rec), lambda: q.begin_shader_mode(shader=rec)),
    ]
    takes = ["Texture"] * 4 + ["RenderTexture", "Shader"]
    for (common, declared), taken in zip(calls, takes):
        assert_alike(common, declared, (kind, form))
        result, log = outcome(common)
        if kind == taken:
            assert result == ("returned", "None"), (kind, form)
        else:
            assert result[:2] == ("raised", AttributeError) and log == "[]", (kind, form, result)
    del p


@pytest.mark.parametrize("flip", TRUTHS)
def test_flip_of_every_form(texture, flip):
    record, mirror = texture
    for t in (record, mirror):
        assert_alike(lambda: q.draw_texture_vec(t, (1, 2), (3, 4, 5), flip),
                     lambda: q.draw_texture_vec(t, (1, 2), (3, 4, 5), flip=flip), flip)
        assert_alike(lambda: q.draw_texture_qbvec(t, QbVector2(1, 2), QbRect(3, 4, 5, 6), flip),
                     lambda: q.draw_texture_qbvec(t, QbVector2(1, 2), QbRect(3, 4, 5, 6), flip=flip), flip)


QBRECT_COMPONENTS = [0.0, 255.0, 255.9, 256.0, 300.0, -1.0, -0.5, 128.7, 1e10, -1e10, 2147483648.0, -2147483648.0,
                     nan, inf, -inf]


@pytest.mark.parametrize("value", QBRECT_COMPONENTS)
@pytest.mark.parametrize("rect_type", [QbRect, SubRect])
@pytest.mark.parametrize("vector_type", [QbVector2, SubVector])
def test_sibling_records_over_the_binding_texture(texture, value, rect_type, vector_type):
    record, mirror = texture
    pos, tint = vector_type(-0.01, 2**40), rect_type(value, 1, 2, value)
    assert_alike(lambda: q.draw_texture_qbvec(record, pos, tint, False),
                 lambda: q.draw_texture_qbvec(mirror, pos, tint, False), value)
    assert_alike(lambda: q.draw_texture_qbvec(record, pos, tint, False),
                 lambda: q.draw_texture_qbvec(record, pos, tint, flip=False), value)
    # the fields are single-precision: the rule truncates what they hold
    c = component(f32(value))
    want = [rlrec.Call("DrawTextureRec", (rlrec.Texture2D(*TEX), rlrec.Rectangle(0.0, 0.0, 64.0, -32.0),
                                          rlrec.Vector2(f32(-0.01 + 0.01), f32(2**40 + 0.01)), rlrec.Color(c, 1, 2, c)))]
    assert outcome(lambda: q.draw_texture_qbvec(record, pos, tint, False)) == (("returned", "None"), repr(want))


@pytest.mark.parametrize("slot", ["DrawTextureRec", "DrawTexturePro", "ClearBackground", "BeginTextureMode"])
@pytest.mark.parametrize("address", [0, NO_MEMORY], ids=["empty", "failing"])
def test_an_empty_or_failing_raylib_slot(binding, slot, address):
    # the common call refuses an empty slot as the declared one does, and fails
    # with what raylib left pending
    p = ffi.new("RenderTexture2D *", RT)
    texture, target = p[0].texture, p[0]
    mirror = mirror_rt()
    calls = [lambda t, rt: q.draw_texture_rec(t, (0, 0, 1, 1), (1, 2), (3, 4, 5)),
             lambda t, rt: q.draw_texture_vec(t, (1, 2), (3, 4, 5), False),
             lambda t, rt: q.draw_texture_qbvec(t, QbVector2(1, 2), QbRect(1, 2, 3, 4), True),
             lambda t, rt: q.draw_texture_pro(t, (0, 0, 1, 1), (1, 2, 3, 4), (0, 0), 1.0, (3, 4, 5)),
             lambda t, rt: q.clear_background((1, 2, 3)),
             lambda t, rt: q.begin_texture_mode(rt)]
    try:
        q.init_raylib_pointers(dict(rlrec.addresses(), **{slot: address}))
        for call in calls:
            assert_alike(lambda: call(texture, target), lambda: call(mirror.texture, mirror), call)
    finally:
        q.init_raylib_pointers(rlrec.addresses())
    del p


def test_null_pointers_take_the_declared_way(binding):
    for decl, call in (("Texture *", lambda t: q.draw_texture_vec(t, (1, 2), (3, 4, 5), True)),
                       ("RenderTexture *", q.begin_texture_mode)):
        result, log = outcome(lambda: call(ffi.cast(decl, 0)))
        assert result[:3] == ("raised", RuntimeError, f"cannot dereference null pointer from cdata 'struct {decl}'")
        assert log == "[]"


# ---- shaders and the cache: positional against keyword ------------------------------------------

@pytest.mark.parametrize("value", NUMBERS)
def test_shader_numbers(binding, value):
    shader = QbShader(7, 0x1000)
    for call, by_keyword in [
        (lambda: q.set_qbshader_value_float(shader, 2, value), lambda: q.set_qbshader_value_float(shader, 2, value=value)),
        (lambda: q.set_qbshader_value_int(shader, value, 5), lambda: q.set_qbshader_value_int(shader, value, value=5)),
        (lambda: q.set_qbshader_value_vec4_tuple(shader, 2, (value, 1, 2, 3)),
         lambda: q.set_qbshader_value_vec4_tuple(shader, 2, value=(value, 1, 2, 3))),
        (lambda: q.begin_blend_mode(value), lambda: q.begin_blend_mode(mode=value)),
    ]:
        assert_alike(call, by_keyword, value)


class SubShader(QbShader):
    pass


class PlainShader:
    def __init__(self, id, locs):
        self.id, self.locs = id, locs


def shader_forms():
    """Every form a shader parameter meets: the binding's Shader record and a
    pointer to it, a plain mirror, QbShader and a subclass, records of other
    kinds, None."""
    kept = []

    def new(decl, init):
        p = ffi.new(decl, init)
        kept.append(p)
        return p

    rec = new("Shader *", [7, ffi.cast("int *", 0x1000)])
    return kept, [("record", rec[0]), ("pointer", rec), ("mirror", PlainShader(7, 0x1000)),
                  ("QbShader", QbShader(7, 0x1000)), ("QbShader subclass", SubShader(7, 0x1000)),
                  ("Texture", new("Texture2D *", TEX)[0]), ("null pointer", ffi.cast("Shader *", 0)),
                  ("None", None)]


def test_shader_records_of_every_form(binding):
    kept, forms = shader_forms()
    for what, shader in forms:
        for call, by_keyword in [
            (lambda: q.begin_shader_mode(shader), lambda: q.begin_shader_mode(shader=shader)),
            (lambda: q.get_shader_location(shader, "u"), lambda: q.get_shader_location(shader, name="u")),
            (lambda: q.set_shader_value_float(shader, 2, 0.5), lambda: q.set_shader_value_float(shader, 2, value=0.5)),
            (lambda: q.set_shader_value_vec2_tuple(shader, 2, (1, 2)),
             lambda: q.set_shader_value_vec2_tuple(shader, 2, value=(1, 2))),
            (lambda: q.set_qbshader_value_float(shader, 2, 0.5),
             lambda: q.set_qbshader_value_float(shader, 2, value=0.5)),
            (lambda: q.get_qbshader_location(shader, "u"), lambda: q.get_qbshader_location(shader, name="u")),
            (lambda: q.set_qbshader_value_vec4_v(shader, 2, [(1, 2, 3, 4)]),
             lambda: q.set_qbshader_value_vec4_v(shader, 2, values=[(1, 2, 3, 4)])),
        ]:
            assert_alike(call, by_keyword, what)
    # the binding's record, its pointer, the mirror and both QbShaders send the same shader
    sent = set()
    for what, shader in forms[:5]:
        rlrec.reset()
        q.set_shader_value_float(shader, 2, 0.5) if "QbShader" not in what else q.set_qbshader_value_float(shader, 2, 0.5)
        sent.add(repr(rlrec.calls()))
    assert len(sent) == 1, sent
    del kept


def test_cache_calls():
    cache = Cache()
    member = next(iter(CacheType))
    for key in (member, "k", 5, None):
        assert_alike(lambda: cache.set(key, key), lambda: cache.set(key, value=key), key)
        assert_alike(lambda: cache.get(key), lambda: cache.get(type=key), key)
        assert_alike(lambda: cache.get_or_set_val(key, 1), lambda: cache.get_or_set_val(key, value=1), key)


# ---- blits over the binding's records against their mirrors --------------------------------------
# Target and source are the binding's RenderTexture records (or pointers to
# them) or plain mirrors of them; the checked blits switch into the target,
# whose record goes to BeginTextureMode in place.

@pytest.fixture(params=["record", "pointer"])
def blitters(request, monkeypatch):
    """(records, mirrors): each a (target, source) pair of loaded render
    textures; none is unloaded when it goes (their loaded flag is cleared)."""
    gen = recording(monkeypatch, pyray)
    next(gen)
    keep = [ffi.new("RenderTexture2D *", RT) for _ in range(2)]
    rts = [p[0] if request.param == "record" else p for p in keep]
    objs = [QbRenderTexture.from_rl_render_texture(rt) for rt in rts] + \
           [QbRenderTexture.from_rl_render_texture(mirror_rt()) for _ in range(2)]
    for o in objs:
        o.loaded = True
    yield (objs[0], objs[1]), (objs[2], objs[3])
    for o in objs:
        o.loaded = False
    del keep
    next(gen, None)


def blits_alike(blitters, call, what):
    (t, s), (mt, ms) = blitters
    assert_alike(lambda: call(t, s), lambda: call(mt, ms), what)


DESTS = [(1, 2), (0, 0), (-3, 2**30), (1.5, -2.25), (nan, inf), (True, False), (IntSub(1), FloatSub(2)),
         (Floaty(), 1), ("x", 1), (1, None), (1,), (1, 2, 3), (1, 2, 3, 4), TupleSub((1, 2)), [1, 2], None]
COLORS = [(1, 2, 3), (1, 2, 3, 4), (1, 2, 3, 4, 5), (256, -1, 300, 255.9), (1e10, nan, -0.5, 2**31),
          (IntSub(7), FloatSub(8.5), True, False), (1, 2), TupleSub((1, 2, 3)), [1, 2, 3], None]
BLENDS = [0, 1, -1, 2**31, True, 1.9, Indexed(), "x", None]


@pytest.mark.parametrize("method", ["fast_blit", "blit"])
def test_blit_destinations(blitters, method):
    for dest in DESTS:
        blits_alike(blitters, lambda t, s: getattr(t, method)(s, dest), (method, dest))


@pytest.mark.parametrize("method", ["fast_blit", "blit"])
def test_blit_colours_and_flips(blitters, method):
    for color in COLORS:
        blits_alike(blitters, lambda t, s: getattr(t, method)(s, (1, 2), True, color), (method, color))
        blits_alike(blitters, lambda t, s: getattr(t, method)(s, (1, 2), color=color), (method, color, "kw"))
    for flip in TRUTHS:
        blits_alike(blitters, lambda t, s: getattr(t, method)(s, (1, 2), flip), (method, flip))


def test_blend_modes(blitters):
    for mode in BLENDS:
        blits_alike(blitters, lambda t, s: t.blit(s, (1, 2), mode), ("blit", mode))
        blits_alike(blitters, lambda t, s: t.qbblit(s, QbVector2(1, 2), mode), ("qbblit", mode))


@pytest.mark.parametrize("value", QBRECT_COMPONENTS)
def test_qbblit_tints_and_positions(blitters, value):
    for pos in (QbVector2(value, 2), SubVector(1, value)):
        for tint in (QbRect(value, 1, 2, 3), SubRect(1, 2, value, value)):
            blits_alike(blitters, lambda t, s: t.qbblit(s, pos, 0, False, tint), (pos.x, pos.y, tint.x))
    for flip in TRUTHS:
        blits_alike(blitters, lambda t, s: t.qbblit(s, QbVector2(1, 2), 0, flip), flip)


def test_arguments_of_other_types(blitters):
    # other sources, destinations and tints than the exact classes: the declared tests
    for call in (lambda t, s: t.qbblit(None, QbVector2(1, 2)), lambda t, s: t.qbblit(s, None),
                 lambda t, s: t.qbblit(s, (1, 2)), lambda t, s: t.qbblit(s, QbVector2(1, 2), 0, True, None),
                 lambda t, s: t.qbblit(s, QbVector2(1, 2), 0, True, (1, 2, 3)), lambda t, s: t.blit(None, (1, 2)),
                 lambda t, s: t.fast_blit(None, (1, 2)), lambda t, s: t.fast_blit(QbVector2(1, 2), (1, 2)),
                 lambda t, s: QbRenderTexture.blit(QbVector2(1, 2), s, (1, 2)), lambda t, s: QbRenderTexture.blit(),
                 lambda t, s: t.blit(s, (1, 2), 0, True, (1, 2, 3), 5), lambda t, s: t.blit(s)):
        blits_alike(blitters, call, call)


BLIT_CALLS = {"blit": lambda t, s: t.blit(s, (1, 2)), "fast_blit": lambda t, s: t.fast_blit(s, (1, 2)),
              "qbblit": lambda t, s: t.qbblit(s, QbVector2(1, 2)), "clear": lambda t, s: t.clear((1, 2, 3)),
              "fill": lambda t, s: t.fill((1, 2, 3, 4)), "fast_clear": lambda t, s: t.fast_clear((1, 2, 3)),
              "with": lambda t, s: (t.__enter__() is t, t.__exit__(None, None, None))}


@pytest.mark.parametrize("slot", ["BeginBlendMode", "BeginTextureMode", "DrawTextureRec", "EndTextureMode",
                                  "EndBlendMode", "ClearBackground"])
@pytest.mark.parametrize("address", [0, NO_MEMORY], ids=["empty", "failing"])
def test_an_empty_or_failing_raylib_slot_in_a_blit(blitters, slot, address):
    # each step refused or failed as the bridge's entry does, and nothing after it called
    try:
        q.init_raylib_pointers(dict(rlrec.addresses(), **{slot: address}))
        for name, call in BLIT_CALLS.items():
            blits_alike(blitters, call, (name, slot))
    finally:
        q.init_raylib_pointers(rlrec.addresses())


def test_a_target_not_loaded(blitters):
    (t, s), (mt, ms) = blitters
    t.loaded = mt.loaded = False
    for name, call in BLIT_CALLS.items():
        blits_alike(blitters, call, name)
