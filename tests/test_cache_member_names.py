"""Attribute access by CacheType member name (Cache.__getattr__)."""
import enum

import pytest

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc
from support import python_runs

Cache = qc.Cache
M = list(CacheType)[0]


@pytest.fixture
def c():
    return Cache()


def test_member_name_reads_the_live_store(c):
    c.set(M, "v")
    assert getattr(c, M.name) == "v"
    for m in CacheType:
        assert getattr(c, m.name) == c.get(m)


@pytest.mark.parametrize("name", ["nope", M.name.lower(), "x" + M.name])
def test_unknown_name_is_attribute_error_with_the_name(c, name):
    with pytest.raises(AttributeError) as e:
        getattr(c, name)
    assert e.value.args == (name,)
    assert not hasattr(c, name)


def test_getattr_default_still_works(c):
    assert getattr(c, "nope", 7) == 7


def test_class_attributes_win(c):
    assert c.get.__qualname__ == "Cache.get"
    assert type(c.cache) is dict


class WithClashes(enum.Enum):
    get = 1
    cache = 2
    OTHER = 3


def test_member_named_like_a_method_is_not_reachable(c, monkeypatch):
    monkeypatch.setattr(qc, "CacheType", WithClashes)
    c.__init__()
    c.set(WithClashes.get, "stored")
    assert c.get(WithClashes.get) == "stored"  # the method
    assert isinstance(c.cache, dict)  # the attribute
    assert c.OTHER is None
    assert c.__getattr__("get") == "stored"


def test_instance_dict_of_a_subclass_wins():
    class Sub(Cache):
        pass

    s = Sub()
    assert getattr(s, M.name) is None
    setattr(s, M.name, 5)
    assert getattr(s, M.name) == 5


@pytest.mark.parametrize(
    "name, type_name", [(5, "int"), (b"RECT", "bytes"), (type("S", (str,), {})("x"), "S")]
)
def test_name_must_be_an_exact_str(c, name, type_name):
    with pytest.raises(TypeError) as e:
        c.__getattr__(name)
    assert str(e.value) == f"Argument 'type' has incorrect type (expected str, got {type_name})"


def test_none_name_is_no_member(c):
    with pytest.raises(AttributeError) as e:
        c.__getattr__(None)
    assert e.value.args == (None,)


def test_keyword_form(c):
    assert c.__getattr__(type=M.name) is None


def test_member_missing_from_store_is_key_error(c):
    del c.cache[M]
    with pytest.raises(KeyError) as e:
        getattr(c, M.name)
    assert e.value.args == (M,)


def test_non_member_name_is_checked_before_the_store(c):
    c.cache = None
    with pytest.raises(AttributeError) as e:
        c.nope
    assert e.value.args == ("nope",)


def test_missing_cache_type_is_a_name_error(c, monkeypatch):
    monkeypatch.delattr(qc, "CacheType")
    with pytest.raises(NameError) as e:
        getattr(c, M.name)
    assert str(e.value) == "name 'CacheType' is not defined"
    with pytest.raises(NameError) as e:
        hasattr(c, "nope")
    assert str(e.value) == "name 'CacheType' is not defined"


def test_rebound_cache_type_changes_the_names(c, monkeypatch):
    class Other(enum.Enum):
        Z = 1

    monkeypatch.setattr(qc, "CacheType", Other)
    with pytest.raises(AttributeError) as e:
        getattr(c, M.name)
    assert e.value.args == (M.name,)
    c.set(Other.Z, 9)
    assert c.Z == 9


def test_subclass_member_access():
    class Sub(Cache):
        pass

    s = Sub()
    s.set(M, 1)
    assert getattr(s, M.name) == 1
    with pytest.raises(AttributeError) as e:
        s.nope
    assert e.value.args == ("nope",)


# The names reach the enumeration through its own protocol: `__members__` for
# the membership test and `CacheType[name]` for the member.
class LoggingMeta(enum.EnumMeta):
    log = []

    def __getitem__(cls, name):
        LoggingMeta.log.append(("getitem", name))
        return super().__getitem__(name)

    @property
    def __members__(cls):
        LoggingMeta.log.append(("members",))
        return super().__members__


class Logged(enum.Enum, metaclass=LoggingMeta):
    A = 1
    B = 2


def test_enumeration_protocol_is_used(c, monkeypatch):
    monkeypatch.setattr(qc, "CacheType", Logged)
    c.__init__()
    c.set(Logged.B, "b")
    LoggingMeta.log.clear()
    assert c.B == "b"
    assert LoggingMeta.log == [("members",), ("getitem", "B")]
    LoggingMeta.log.clear()
    assert not hasattr(c, "C")
    assert LoggingMeta.log == [("members",)]


def test_patched_enum_metaclass_is_honoured(c, monkeypatch):
    # A change to the stock metaclass must reach member-name access too.
    c.set(M, "real")
    other = list(CacheType)[1]
    c.set(other, "other")
    original = enum.EnumType.__getitem__
    assert getattr(c, M.name) == "real"
    monkeypatch.setattr(enum.EnumType, "__getitem__", lambda cls, name: original(cls, other.name))
    assert getattr(c, M.name) == "other"
    monkeypatch.undo()
    assert getattr(c, M.name) == "real"


def test_replaced_member_map_is_read_afresh(c, monkeypatch):
    other = list(CacheType)[1]
    c.set(other, "other")
    monkeypatch.setattr(CacheType, "_member_map_", {"ALIAS": other})
    assert c.ALIAS == "other"
    with pytest.raises(AttributeError) as e:
        getattr(c, M.name)
    assert e.value.args == (M.name,)


# Member-name access trusts the stock metaclass while its version tag is the
# one checked; each change to what that access reads must be seen.
def test_members_replaced_on_the_metaclass_is_honoured(c, monkeypatch):
    other = list(CacheType)[1]
    c.set(other, "other")
    assert getattr(c, M.name) is None
    monkeypatch.setattr(enum.EnumType, "__members__", property(lambda cls: {}))
    with pytest.raises(AttributeError):
        getattr(c, M.name)
    monkeypatch.undo()
    assert getattr(c, other.name) == "other"


def test_member_map_on_the_metaclass_is_honoured(c, monkeypatch):
    other = list(CacheType)[1]
    c.set(other, "other")
    monkeypatch.setattr(enum.EnumType, "_member_map_", property(lambda cls: {"ALIAS": other}), raising=False)
    assert c.ALIAS == "other"


def test_other_metaclass_attributes_keep_the_shortcut(c, monkeypatch):
    c.set(M, "m")
    getattr(c, M.name)
    members = enum.EnumType.__dict__["__members__"].fget
    assert python_runs(members, lambda: getattr(c, M.name)) == 0  # the shortcut is in use
    monkeypatch.setattr(enum.EnumType, "unrelated", 1, raising=False)
    assert python_runs(members, lambda: getattr(c, M.name)) == 0
    assert getattr(c, M.name) == "m"


@pytest.mark.parametrize("hook", ["__getattribute__", "__getattr__"])
def test_attribute_lookup_replaced_on_the_metaclass_is_honoured(c, monkeypatch, hook):
    # `CacheType.__members__` then goes through the new lookup: so must member names
    other = list(CacheType)[1]
    c.set(other, "other")
    getattr(c, M.name)  # the metaclass checked
    plain = type.__getattribute__

    def redirect(cls, name):
        if name in ("__members__", "_member_map_"):
            return {"ALIAS": other}
        if hook == "__getattr__":
            raise AttributeError(name)
        return plain(cls, name)

    monkeypatch.setattr(enum.EnumType, hook, redirect, raising=False)
    if hook == "__getattr__":
        # reached only for names ordinary lookup misses: nothing changes
        assert getattr(c, M.name) is None
        return
    assert c.ALIAS == "other"
    with pytest.raises(AttributeError):
        getattr(c, M.name)
