"""Method calls on Cache and its Python subclasses stay specialised by the
interpreter although member names are served by __getattr__."""
import ctypes
import dis
import io

import pytest

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache.qubacache import Cache

M = list(CacheType)[0]


class Sub(Cache):
    pass


def load_attr_forms(obj):
    def call(o):
        return o.get(M)

    for _ in range(100):
        call(obj)
    out = io.StringIO()
    dis.dis(call, adaptive=True, file=out)
    return [line.split()[1] for line in out.getvalue().splitlines() if "LOAD_ATTR" in line]


@pytest.mark.parametrize(
    "obj, form",
    [(Cache(), "LOAD_ATTR_METHOD_NO_DICT"), (Sub(), "LOAD_ATTR_METHOD_WITH_VALUES")],
    ids=["Cache", "subclass"],
)
def test_method_lookup_is_specialised(obj, form):
    assert load_attr_forms(obj) == [form]


TP_GETATTRO = 18 * 8  # offset of tp_getattro in PyTypeObject (64-bit CPython 3.12)


def tp_getattro(cls):
    return ctypes.c_void_p.from_address(id(cls) + TP_GETATTRO).value


def test_attribute_hook_is_the_interpreters_own():
    class WithGetattr:
        def __getattr__(self, name):
            raise AttributeError(name)

    assert tp_getattro(Cache) == tp_getattro(WithGetattr) == tp_getattro(Sub)
    assert tp_getattro(Cache) != tp_getattro(object)
    assert "__getattribute__" not in Cache.__dict__
