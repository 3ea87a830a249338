"""Method calls on Cache and its Python subclasses stay specialised by the
interpreter although member names are served by __getattr__."""
import ctypes
import dis
import sys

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
    return [i.opname for i in dis.get_instructions(call, adaptive=True) if i.opname.startswith("LOAD_ATTR")]


# The method form the interpreter specialises to: a subclass instance keeps its
# attributes inline in 3.12 and gets its dict lazily in 3.13.
SUBCLASS_FORM = {(3, 12): "LOAD_ATTR_METHOD_WITH_VALUES", (3, 13): "LOAD_ATTR_METHOD_LAZY_DICT"}


@pytest.mark.parametrize(
    "obj, form",
    [(Cache(), "LOAD_ATTR_METHOD_NO_DICT"), (Sub(), SUBCLASS_FORM[sys.version_info[:2]])],
    ids=["Cache", "subclass"],
)
def test_method_lookup_is_specialised(obj, form):
    assert load_attr_forms(obj) == [form]


TP_GETATTRO = 18 * 8  # offset of tp_getattro in PyTypeObject (64-bit CPython 3.12 and 3.13)


def tp_getattro(cls):
    return ctypes.c_void_p.from_address(id(cls) + TP_GETATTRO).value


def test_attribute_hook_is_the_interpreters_own():
    class WithGetattr:
        def __getattr__(self, name):
            raise AttributeError(name)

    assert tp_getattro(Cache) == tp_getattro(WithGetattr) == tp_getattro(Sub)
    assert tp_getattro(Cache) != tp_getattro(object)
    assert "__getattribute__" not in Cache.__dict__
