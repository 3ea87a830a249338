"""tools/check_rules.py: the sources keep the project's rules, and the check
finds each kind of breach in a small tree made to break it."""
import subprocess
import sys
import textwrap

import pytest

from conftest import ROOT

CHECK = ROOT / "tools" / "check_rules.py"


def run(root):
    proc = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True, timeout=60)
    return proc.returncode, proc.stdout.splitlines()


def test_sources_keep_the_rules():
    rc, breaches = run(ROOT)
    assert breaches == []
    assert rc == 0


GOOD_BODY = """
    int kill_body(Self *self) {
        if (!loaded_check(self)) return -1;
        return owner::assign(self, Py_None, 0, owner::How::Written);
    }
    inline constexpr auto kill = qbrt::method<kill_body>(kClass, "kill", cpdef);
"""

BREACHES = [
    ("size", "src/quba_ui/fast/qubacache/qubacache/long.cpp", "int x;\n" * 501,
     "src/quba_ui/fast/qubacache/qubacache/long.cpp:1: size: 501 lines (at most 500)"),
    ("declared body", "src/quba_ui/fast/qbrendertex/qb_render_tex/body.cpp", """
        PyObject *py_kill(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
            Py_RETURN_NONE;
        }
     """, "src/quba_ui/fast/qbrendertex/qb_render_tex/body.cpp:1: declared: a hand-written Python-visible body: "
          "PyObject *py_kill(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {"),
    ("declared entry", "src/quba_ui/fast/qubacache/qubacache/body.cpp", """
        int clear_body(CacheObject *self) {
            QB_TB("Cache.clear");
            return -1;
        }
     """, "src/quba_ui/fast/qubacache/qubacache/body.cpp:2: declared: a hand-written traceback entry"),
    ("declared stand-in", "src/quba_ui/fast/qbshader/qbshader/qbshader.cpp", """
        static PyObject *py_copy(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kw) {
            return Py_NewRef(self);
        }
     """, "src/quba_ui/fast/qbshader/qbshader/qbshader.cpp:1: declared: a hand-written Python-visible body: "
          "static PyObject *py_copy(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kw) {"),
    ("one writer", "src/quba_ui/fast/qbrendertex/qb_render_tex/blit.cpp", """
        void forget(Self *s) {
            Py_CLEAR(s->render_texture);
        }
     """, "src/quba_ui/fast/qbrendertex/qb_render_tex/blit.cpp:2: one writer: writes a field ownership.cpp "
          "owns: Py_CLEAR(s->render_texture);"),
    ("one macro", "src/quba_ui/fast/raylib/quba_raylib/x.cpp", """
        void f() {
            qbrt::add_traceback("quba_ui.fast.raylib.quba_raylib.f", kFile);
        }
     """, "src/quba_ui/fast/raylib/quba_raylib/x.cpp:2: one macro: traceback entry added outside QB_TB"),
    ("pending", "src/quba_ui/fast/raylib/quba_raylib/y.cpp", """
        int f(PyObject *o) {
            PyErr_SetString(PyExc_TypeError, "bad");
            PyObject *r = PyObject_Str(o);
            return -1;
        }
     """, "src/quba_ui/fast/raylib/quba_raylib/y.cpp:3: pending: work after an exception is set: "
          "PyObject *r = PyObject_Str(o);"),
    # named in a comment or a string, a private is no read: only the code line is a breach
    ("private call", "src/quba_ui/fast/qubacache/qubacache/z.cpp", """
        // the hash the key already has goes to _PyDict_SetItem_KnownHash
        int store(PyObject *d, PyObject *k, PyObject *v, Py_hash_t h) {
            if (!d) return raise_named("_PyDict_SetItem_KnownHash");
            return _PyDict_SetItem_KnownHash(d, k, v, h);
        }
     """, "src/quba_ui/fast/qubacache/qubacache/z.cpp:4: private: _PyDict_SetItem_KnownHash outside "
          "src/qbrt/compat.hpp: return _PyDict_SetItem_KnownHash(d, k, v, h);"),
    ("private int layout", "src/qbrt/convert.hpp", """
        inline bool one_digit(const PyLongObject *l) { return l->long_value.lv_tag == 8; }
     """, "src/qbrt/convert.hpp:1: private: long_value outside src/qbrt/compat.hpp: "
          "inline bool one_digit(const PyLongObject *l) { return l->long_value.lv_tag == 8; }"),
    ("private thread state", "src/qbrt/errors.hpp", """
        inline bool pending(const PyThreadState *ts) { return ts->current_exception != nullptr; }
     """, "src/qbrt/errors.hpp:1: private: current_exception outside src/qbrt/compat.hpp: "
          "inline bool pending(const PyThreadState *ts) { return ts->current_exception != nullptr; }"),
    ("private version tag", "src/qbrt/typetag.hpp", """
        unsigned int tag_of(PyTypeObject *t) { return t->tp_version_tag; }
     """, "src/qbrt/typetag.hpp:1: private: tp_version_tag outside src/qbrt/compat.hpp: "
          "unsigned int tag_of(PyTypeObject *t) { return t->tp_version_tag; }"),
    ("private str layout", "src/quba_ui/fast/qubacache/qubacache/access.cpp", """
        Py_hash_t cached(PyObject *key) { return reinterpret_cast<PyASCIIObject *>(key)->hash; }
     """, "src/quba_ui/fast/qubacache/qubacache/access.cpp:1: private: PyASCIIObject outside src/qbrt/compat.hpp: "
          "Py_hash_t cached(PyObject *key) { return reinterpret_cast<PyASCIIObject *>(key)->hash; }"),
    ("private code layout", "src/quba_ui/fast/qubacache/qubacache/cache.cpp", """
        PyObject *names_of(PyObject *code, PyObject *f) {
            return PyFunction_GET_CODE(f) == code ? code->co_names : nullptr;
        }
     """, "src/quba_ui/fast/qubacache/qubacache/cache.cpp:2: private: ->co_names outside src/qbrt/compat.hpp: "
          "return PyFunction_GET_CODE(f) == code ? code->co_names : nullptr;"),
    ("cffi head", "src/quba_ui/fast/raylib/quba_raylib/cffi_records.cpp", """
        const char *bytes(const Head *h, PyObject *exc_type) { return exc_type ? nullptr : h->c_data; }
     """, "src/quba_ui/fast/raylib/quba_raylib/cffi_records.cpp:1: private: ->c_data outside "
          "src/quba_ui/fast/include/qb_cffi.hpp: "
          "const char *bytes(const Head *h, PyObject *exc_type) { return exc_type ? nullptr : h->c_data; }"),
    # each home holds its own privates only
    ("cffi head in compat", "src/qbrt/compat.hpp", """
        inline PyObject *traceback_add(const char *f, const char *n) { _PyTraceback_Add(f, n, 0); }
        struct CDataHead;
     """, "src/qbrt/compat.hpp:2: private: CDataHead outside src/quba_ui/fast/include/qb_cffi.hpp: struct CDataHead;"),
    ("private call in cffi header", "src/quba_ui/fast/include/qb_cffi.hpp", """
        inline PyObject *type_of(PyObject *obj) { return reinterpret_cast<const CDataHead *>(obj)->c_type; }
        inline PyObject *lookup(PyTypeObject *t, PyObject *n) { return _PyType_Lookup(t, n); }
     """, "src/quba_ui/fast/include/qb_cffi.hpp:2: private: _PyType_Lookup outside src/qbrt/compat.hpp: "
          "inline PyObject *lookup(PyTypeObject *t, PyObject *n) { return _PyType_Lookup(t, n); }"),
]


@pytest.mark.parametrize("path, text, breach", [b[1:] for b in BREACHES], ids=[b[0] for b in BREACHES])
def test_each_breach_is_found(tmp_path, path, text, breach):
    good = tmp_path / "src/quba_ui/fast/qbrendertex/qb_render_tex/good.cpp"
    good.parent.mkdir(parents=True)
    good.write_text(textwrap.dedent(GOOD_BODY))
    bad = tmp_path / path
    bad.parent.mkdir(parents=True, exist_ok=True)
    bad.write_text(textwrap.dedent(text).lstrip("\n"))
    assert run(tmp_path) == (1, [breach])
