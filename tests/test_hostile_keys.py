"""Objects whose __eq__, __hash__ or __float__ rebind the fields the native
code is working on, clear them or call back into it. Each case runs in a
fresh interpreter under the debugging allocator (freed memory is overwritten,
so a read through a dropped reference crashes or shows), or under the
sanitizer's plain malloc in the ASan run."""
import os
import subprocess
import sys
import textwrap

import pytest

from conftest import PKG, ROOT


def run_debug_malloc(code: str) -> list[str]:
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(PKG), str(ROOT / "tests")])
    if env.get("PYTHONMALLOC") != "malloc":  # the ASan run keeps malloc, which the sanitizer watches
        env["PYTHONMALLOC"] = "pymalloc_debug"
    proc = subprocess.run([sys.executable, "-X", "faulthandler", "-c", textwrap.dedent(code)],
                          capture_output=True, text=True, env=env, timeout=120)
    assert proc.returncode == 0, f"exit {proc.returncode}\n{proc.stdout}\n{proc.stderr}"
    return proc.stdout.splitlines()


# A dict whose copy compares keys: deleted slots force the slow copy, and two
# keys of one hash make the second insertion compare with the first.
CACHE_PRELUDE = """
from quba_ui.fast.qubacache.qubacache import Cache
from quba_ui.core.enums import CacheType
c = Cache()
armed = False
class K:
    def __hash__(self):
        return 7
    def __eq__(self, other):
        global armed
        if armed:
            armed = RECURSE
            ACTION
        return False
def colliding():
    d = {i: i for i in range(20)}
    d[K()] = 1
    d[K()] = 2
    for i in range(20):
        del d[i]
    return d
def outcome(f):
    try:
        r = f()
        return "ok"
    except Exception as e:
        return type(e).__name__
"""

# (method, field holding the colliding dict, what the first comparison (or
# every one, for a RecursionError) does, expected outcome)
COPY_CASES = [
    ("clear", "cache_default", "c.cache_default = None", "ok"),
    ("clear", "cache_default", "c.cache_default = {}", "ok"),
    ("clear", "cache_default", "c.__init__()", "ok"),
    ("clear", "cache_default", "c.clear()", "ok"),
    ("clear", "cache_default", "c.clear()", "RecursionError"),
    ("copy", "cache", "c.cache = None", "ok"),
    ("copy", "cache", "c.clear()", "ok"),
    ("copy", "cache", "c.__setstate__(({}, {}))", "ok"),
    ("copy", "cache", "c.copy()", "ok"),
    ("copy", "cache", "c.copy()", "RecursionError"),
]


@pytest.mark.parametrize("method, field, action, expected", COPY_CASES,
                         ids=[f"{m}-{a}-{e}" for m, _, a, e in COPY_CASES])
def test_copying_a_dict_whose_key_rebinds_the_field(method, field, action, expected):
    # the first comparison frees the dict being copied unless the copy holds it
    prelude = CACHE_PRELUDE.replace("ACTION", action).replace("RECURSE", str(expected == "RecursionError"))
    out = run_debug_malloc(prelude + textwrap.dedent(f"""
        c.{field} = colliding()
        armed = True
        print(outcome(c.{method}))
        c.__init__()
        c.set("x", 1)
        print(len(c.copy().cache) == len(CacheType) + 1, c.get("x"))
    """))
    assert out == [expected, "True 1"]
    if method == "clear" and expected == "ok":
        # what was copied is the dict the field held when clear() began
        out = run_debug_malloc(prelude + textwrap.dedent(f"""
            c.{field} = colliding()
            armed = True
            c.clear()
            print(sorted(c.cache.values()))
        """))
        assert out == ["[1, 2]"]


@pytest.mark.parametrize("dunder", ["__hash__", "__eq__"])
@pytest.mark.parametrize("call", ["c.get(k)", "c.set(k, 1)", "c.get_or_set_val(k, 1)", "c.get_or_exec(k, list)",
                                  "c.clear_selected(whitelist=[k])"])
def test_key_that_rebinds_cache_while_it_is_used(dunder, call):
    out = run_debug_malloc(f"""
        from quba_ui.fast.qubacache.qubacache import Cache
        c = Cache()
        class Key:
            armed = False
            def __hash__(self):
                if self.armed and "{dunder}" == "__hash__":
                    self.armed = False
                    c.cache = {{}}
                return 11
            def __eq__(self, other):
                if self.armed and "{dunder}" == "__eq__":
                    self.armed = False
                    c.cache = {{}}
                return other is self
        class Twin(Key):
            __hash__ = Key.__hash__
            def __eq__(self, other):
                return False
        k = Key()
        c.cache = {{Twin(): 0, k: None}}  # a twin of the same hash: a lookup of k compares
        k.armed = True
        try:
            {call}
            print("ok")
        except KeyError:
            print("KeyError")
        print(type(c.cache).__name__)
    """)
    assert out[0] in ("ok", "KeyError") and out[1] == "dict"


def test_member_name_lookup_whose_map_is_replaced_meanwhile():
    # A non-str key in CacheType._member_map_ with the name's hash makes the
    # lookup compare; its __eq__ replaces the map and frees the one being read.
    out = run_debug_malloc("""
        from quba_ui.fast.qubacache.qubacache import Cache
        from quba_ui.core.enums import CacheType
        c = Cache()
        name = "zz_not_a_member"
        class K:
            def __hash__(self):
                return hash(name)
            def __eq__(self, other):
                CacheType._member_map_ = dict(CacheType._member_map_)
                return False
        CacheType._member_map_[K()] = list(CacheType)[0]
        try:
            getattr(c, name)
        except AttributeError as e:
            print("AttributeError", e.args)
        first = list(CacheType)[0]
        print(getattr(c, first.name) is None)
    """)
    assert out == ["AttributeError ('zz_not_a_member',)", "True"]


def test_sibling_pair_whose_first_item_empties_the_list():
    # QbVector2's cfrom_list (slot 1) reads both items of a list; the first
    # item's __float__ empties the list.
    out = run_debug_malloc("""
        import ctypes
        from support import method_slot
        from quba_ui.fast.qbvector2.qbvector2 import QbVector2
        cfrom_list = method_slot(QbVector2, 1, ctypes.py_object, ctypes.py_object)
        class First:
            def __float__(self):
                pair.clear()
                return 1.5
        class Second(float):
            pass
        pair = [First(), Second(2.5)]
        v = cfrom_list(pair)
        print(v.x, v.y, pair)
    """)
    assert out == ["1.5 2.5 []"]
