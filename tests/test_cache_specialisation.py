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


# The exact method form of a subclass instance follows the interpreter's
# instance layout, which moves between releases (inline values in 3.12, 3.14
# and 3.15, a lazy dict in 3.13); any of them is a specialised method call. A
# lost specialisation shows as the plain LOAD_ATTR.
METHOD_FORMS = {"LOAD_ATTR_METHOD_NO_DICT", "LOAD_ATTR_METHOD_WITH_VALUES", "LOAD_ATTR_METHOD_LAZY_DICT"}


def test_method_lookup_is_specialised():
    assert load_attr_forms(Cache()) == ["LOAD_ATTR_METHOD_NO_DICT"]


def test_subclass_method_lookup_is_specialised():
    forms = load_attr_forms(Sub())
    assert len(forms) == 1 and forms[0] in METHOD_FORMS, forms


TP_GETATTRO = 18 * 8  # offset of tp_getattro in PyTypeObject (64-bit CPython 3.12 to 3.15)


def tp_getattro(cls):
    return ctypes.c_void_p.from_address(id(cls) + TP_GETATTRO).value


def test_attribute_hook_is_the_interpreters_own():
    class WithGetattr:
        def __getattr__(self, name):
            raise AttributeError(name)

    assert tp_getattro(Cache) == tp_getattro(WithGetattr) == tp_getattro(Sub)
    assert tp_getattro(Cache) != tp_getattro(object)
    assert "__getattribute__" not in Cache.__dict__
