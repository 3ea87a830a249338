"""Start of the qubacache module: namespace, class set-up and a failed start."""
from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc

from support import capsule_name, run_python

Cache = qc.Cache
METHODS = ["get", "set", "get_or_set_val", "get_or_exec", "__getattr__", "clear", "clear_selected", "copy",
           "__deepcopy__", "__reduce__", "__setstate__"]


def run(code):
    return run_python(code).stdout.splitlines()


def test_namespace():
    public = {k for k in vars(qc) if not k.startswith("__") or k in ("__test__", "__pyx_unpickle_Cache")}
    assert public == {"Cache", "CacheType", "__pyx_unpickle_Cache", "__test__"}
    assert qc.__test__ == {}
    assert qc.CacheType is CacheType


def test_methods_are_package_functions_of_the_class():
    for name in METHODS:
        f = Cache.__dict__[name]
        assert f.__qualname__ == f"Cache.{name}"
        assert f.__module__ == "quba_ui.fast.qubacache.qubacache"
        assert f.__globals__ is vars(qc)
    assert Cache.clear_selected.__defaults__ == (None, None)
    assert Cache.get.__defaults__ is None


def test_method_table_capsule_has_no_name():
    capsule = Cache.__dict__["__pyx_vtable__"]
    assert type(capsule).__name__ == "PyCapsule"
    assert capsule_name(capsule) is None


def test_import_without_cache_type_fails_and_a_later_import_works():
    out = run("""
        import sys, types, traceback
        fake = types.ModuleType("quba_ui.core.enums")
        import quba_ui.core
        sys.modules["quba_ui.core.enums"] = fake
        try:
            import quba_ui.fast.qubacache.qubacache
        except ImportError as e:
            print(type(e).__name__, e)
            print([f.name for f in traceback.extract_tb(e.__traceback__)][-1])
        print("quba_ui.fast.qubacache.qubacache" in sys.modules)
        del sys.modules["quba_ui.core.enums"]
        from quba_ui.fast.qubacache import qubacache as qc
        from quba_ui.core.enums import CacheType
        c = qc.Cache()
        print(list(c.cache) == list(CacheType), getattr(c, list(CacheType)[0].name))
        print(qc.__test__, qc.CacheType is CacheType)
        import pickle
        print(pickle.loads(pickle.dumps(c)).cache == c.cache)
    """)
    assert out == [
        "ImportError cannot import name CacheType",
        "init quba_ui.fast.qubacache.qubacache",
        "False",
        "True None",
        "{} True",
        "True",
    ]


def test_error_raised_by_the_enumerations_module_fails_the_start():
    out = run("""
        import sys, types
        class Failing(types.ModuleType):
            def __getattr__(self, name):
                raise RuntimeError("enumerations broken")
        sys.modules["quba_ui.core.enums"] = Failing("quba_ui.core.enums")
        try:
            import quba_ui.fast.qubacache.qubacache
        except RuntimeError as e:
            print(e)
    """)
    assert out == ["enumerations broken"]


def test_start_does_not_import_other_modules_of_the_system():
    out = run("""
        import sys
        import quba_ui.fast.qubacache.qubacache
        print(sorted(m for m in sys.modules if m.startswith("quba_ui.fast.") and m.count(".") > 2))
    """)
    assert out == ["['quba_ui.fast.qubacache.qubacache']"]


def test_member_names_work_from_the_first_access_on():
    out = run("""
        from quba_ui.fast.qubacache.qubacache import Cache
        from quba_ui.core.enums import CacheType
        name = list(CacheType)[0].name
        c = Cache()
        print(getattr(c, name), hasattr(c, "nope"))
        class Sub(Cache):
            pass
        s = Sub()
        s.set(list(CacheType)[0], 1)
        print(getattr(s, name), hasattr(s, "nope"))
    """)
    assert out == ["None False", "1 False"]
