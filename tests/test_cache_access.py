"""get, set, subscription and the sequence fallback of Cache."""
import pytest

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc

Cache = qc.Cache
M = list(CacheType)[0]
NOT_KEY = "The key for cache access must be of type CacheType"
NONE_STORE = "'NoneType' object is not subscriptable"


@pytest.fixture
def c():
    return Cache()


def test_get_on_fresh_cache_is_none(c):
    assert all(c.get(m) is None for m in CacheType)


def test_get_refuses_none(c):
    with pytest.raises(TypeError) as e:
        c.get(None)
    assert str(e.value) == "Argument 'type' must not be None"


@pytest.mark.parametrize("key", ["x", 5, (1, 2), ()])
def test_missing_key_raises_key_error_carrying_the_key(c, key):
    with pytest.raises(KeyError) as e:
        c.get(key)
    assert e.value.args == (key,)


def test_unhashable_key(c):
    with pytest.raises(TypeError, match="unhashable type: 'list'"):
        c.get([1])


def test_set_accepts_any_hashable_key_but_subscription_wants_members(c):
    assert c.set("x", 1) is None
    assert c.get("x") == 1
    with pytest.raises(TypeError) as e:
        c["x"]
    assert str(e.value) == NOT_KEY


def test_set_none_key_and_none_value(c):
    c.set(None, 1)
    assert c.cache[None] == 1
    c.set(M, None)
    assert c.get(M) is None


def test_set_writes_into_the_live_dict_only(c):
    c.set(M, 3)
    assert c.cache[M] == 3 and c.cache_default[M] is None


def test_keyword_forms(c):
    c.set(type=M, value=4)
    assert c.get(type=M) == 4


def test_unbound_method_checks_self():
    with pytest.raises(TypeError) as e:
        Cache.get(1, M)
    assert str(e.value) == (
        "descriptor 'get' for 'quba_ui.fast.qubacache.qubacache.Cache' objects doesn't apply to a 'int' object"
    )


def test_subscription_by_member(c):
    c.set(M, "v")
    assert c[M] == "v"


@pytest.mark.parametrize("key", ["x", 0, None, M.value, M.name])
def test_subscription_refuses_non_members(c, key):
    with pytest.raises(TypeError) as e:
        c[key]
    assert str(e.value) == NOT_KEY


def test_subscription_of_member_missing_from_store(c):
    del c.cache[M]
    with pytest.raises(KeyError) as e:
        c[M]
    assert e.value.args == (M,)


def test_subscription_follows_rebound_cache_type(c, monkeypatch):
    import enum

    class Other(enum.Enum):
        A = 1

    monkeypatch.setattr(qc, "CacheType", Other)
    with pytest.raises(TypeError, match=NOT_KEY):
        c[M]
    with pytest.raises(KeyError) as e:
        c[Other.A]
    assert e.value.args == (Other.A,)


def test_subscription_without_cache_type_is_a_name_error(c, monkeypatch):
    monkeypatch.delattr(qc, "CacheType")
    with pytest.raises(NameError, match="name 'CacheType' is not defined"):
        c[M]
    assert c.get(M) is None  # get does not need CacheType


@pytest.mark.parametrize(
    "use",
    [
        pytest.param(lambda c: list(c), id="list"),
        pytest.param(lambda c: M in c, id="in"),
        pytest.param(lambda c: next(iter(c)), id="next-iter"),
        pytest.param(lambda c: [*c], id="unpack"),
    ],
)
def test_no_iteration_or_containment(c, use):
    with pytest.raises(TypeError) as e:
        use(c)
    assert str(e.value) == NOT_KEY


def test_no_length(c):
    with pytest.raises(TypeError):
        len(c)


@pytest.mark.parametrize(
    "use",
    [
        pytest.param(lambda c: c.get(M), id="get"),
        pytest.param(lambda c: c.set(M, 1), id="set"),
        pytest.param(lambda c: c.get_or_set_val(M, 1), id="get_or_set_val"),
        pytest.param(lambda c: c.get_or_exec(M, lambda: 1), id="get_or_exec"),
        pytest.param(lambda c: c[M], id="subscription"),
        pytest.param(lambda c: getattr(c, M.name), id="member-name"),
    ],
)
def test_every_access_with_store_none(c, use):
    c.cache = None
    with pytest.raises(TypeError) as e:
        use(c)
    assert str(e.value) == NONE_STORE


@pytest.mark.parametrize(
    "use",
    [
        pytest.param(lambda c: c.get(M), id="get"),
        pytest.param(lambda c: c.get_or_set_val(M, 1), id="get_or_set_val"),
        pytest.param(lambda c: c.get_or_exec(M, lambda: 1), id="get_or_exec"),
        pytest.param(lambda c: c[M], id="subscription"),
        pytest.param(lambda c: getattr(c, M.name), id="member-name"),
    ],
)
def test_every_read_of_an_empty_store_is_a_key_error(c, use):
    c.cache = {}
    with pytest.raises(KeyError) as e:
        use(c)
    assert e.value.args == (M,)
    assert c.cache == {}


def test_failing_method_adds_its_traceback_entry(c):
    import traceback

    with pytest.raises(KeyError) as e:
        c.get("nope")
    names = [f.name for f in traceback.extract_tb(e.value.__traceback__)]
    assert names[-1] == "quba_ui.fast.qubacache.qubacache.Cache.get"
