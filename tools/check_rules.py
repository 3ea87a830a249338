#!/usr/bin/env python3
"""The project's own rules that a text check can hold the sources to.

  size        no file under src/ is longer than 500 lines;
  declared    the class modules (render texture, cache) and the sibling stand-ins
              write no Python-visible body or traceback entry by hand: each member is a declaration
              (qbrt/operation.hpp), which generates its parser and entries;
  one macro   traceback entries are added through QB_TB or qbrt's generated
              code only, never by calling add_traceback/_PyTraceback_Add;
  one writer  the render texture's `render_texture` and `loaded` fields are
              written in ownership.cpp only (the ownership records must see
              every change);
  pending     a statement that sets an exception is followed by an exit
              (return, goto, break, QB_TB, another error step), never by more
              work that could call the interpreter with the exception pending;
  private     the interpreter's private calls and layout fields (`_Py...` names,
              the int's `long_value`/`lv_tag`/`ob_digit`, `tp_version_tag`,
              the thread state's `current_exception`, ...) appear in
              qbrt/compat.hpp only, and cffi's data head (`CDataHead`,
              `->c_type`, `->c_data`) in include/qb_cffi.hpp only: the headers
              that list each one and say why no public call serves.

Exit status 0 when all hold; else each breach is printed as file:line: rule: text.
Usage: tools/check_rules.py [root]
"""
import re
import sys
from pathlib import Path

MAX_LINES = 500
CLASS_MODULES = ("src/quba_ui/fast/qbrendertex", "src/quba_ui/fast/qubacache", "src/quba_ui/fast/qbvector2",
                 "src/quba_ui/fast/qbrect", "src/quba_ui/fast/qbshader", "src/quba_ui/fast/include/qb_standin.hpp")
OWNERSHIP = "src/quba_ui/fast/qbrendertex/qb_render_tex/ownership.cpp"
# where entries may be added by a direct call: qbrt itself (the macro, module start, generated operations)
TRACEBACK_HOMES = ("src/qbrt/",)

# each private name or layout field, and the one header that may spell it
PRIVATE_HOMES = (
    ("src/qbrt/compat.hpp", re.compile(
        r"\b(_Py[A-Z_]\w*|long_value|lv_tag|ob_digit|current_exception|tp_version_tag|Py_TPFLAGS_VALID_VERSION_TAG|"
        r"PyASCIIObject|PyAttributeErrorObject|PyCodeObject|func_builtins)\b|(->|\.)\s*(co_\w+|func_\w+)\b")),
    ("src/quba_ui/fast/include/qb_cffi.hpp", re.compile(r"\bCDataHead\b|(->|\.)\s*c_(type|data)\b")),
)
STRING = re.compile(r'"(?:\\.|[^"\\])*"')

SETS_ERROR = re.compile(r"\b(PyErr_SetString|PyErr_Format|PyErr_SetObject|PyErr_NoMemory|raise_\w+)\s*\(")
EXITS = re.compile(r"^\s*(return\b|goto\b|break;|QB_TB\(|\}|([\w *]+=\s*)?PyErr_|\w+ = -?\w+;|"
                   r"raise_\w+\(|qbrt::raise_\w+\(|Py_X?DECREF\(|Py_CLEAR\(|#|//|else\b|std::abort|"
                   r"continue;|throw\b|\*\w+ = \w+\{\};)")
# a vectorcall body: (self, args, nargs, kwnames)
PY_BODY = re.compile(r"PyObject \*\s*const\s*\*\s*\w*\s*,\s*(?:Py_ssize_t|size_t)\s+\w*\s*,\s*PyObject\s*\*\s*\w*\s*\)")
WRITES_FIELD = re.compile(r"(->|\.)(render_texture|loaded)\s*=[^=]|"
                          r"\b(Py_CLEAR|Py_XSETREF|Py_SETREF|set_field|adopt_field)\s*\([^,)]*\b(render_texture|loaded)\b")


def sources(root):
    for p in sorted((root / "src").rglob("*")):
        if p.suffix in (".cpp", ".hpp", ".h") and p.is_file():
            yield p


def check_size(rel, lines):
    if len(lines) > MAX_LINES:
        yield 1, "size", f"{len(lines)} lines (at most {MAX_LINES})"


def statements_after(lines, i):
    """The first non-blank line after line i that starts a new statement."""
    j = i + 1
    # a call spread over several lines ends where its parentheses close
    depth = lines[i].count("(") - lines[i].count(")")
    while depth > 0 and j < len(lines):
        depth += lines[j].count("(") - lines[j].count(")")
        j += 1
    while j < len(lines) and not lines[j].strip():
        j += 1
    return j


def check_pending(rel, lines):
    for i, line in enumerate(lines):
        code = line.split("//")[0]
        m = SETS_ERROR.search(code)
        if not m or code.lstrip().startswith(("QB_COLD", "inline", "[[")) or re.match(r"^\w.*\)\s*\{\s*$", code):
            continue
        if re.search(r"\b(return|if|else|\?)\b|\|\||&&|=\s*$", code[: m.start()]):
            continue  # the statement itself exits, or the error is one arm of a test
        if code.rstrip().endswith(("{", ",")) and not code.rstrip().endswith(");"):
            continue
        j = statements_after(lines, i)
        if j < len(lines) and lines[j].lstrip().startswith("if (") and lines[j].rstrip().endswith(")"):
            j = statements_after(lines, j)  # a test choosing between entries
        if j < len(lines) and not EXITS.match(lines[j]):
            yield j + 1, "pending", f"work after an exception is set: {lines[j].strip()}"


def check_declared(rel, lines):
    if not rel.startswith(CLASS_MODULES):
        return
    for i, line in enumerate(lines):
        code = line.split("//")[0]
        if PY_BODY.search(code):
            yield i + 1, "declared", f"a hand-written Python-visible body: {line.strip()}"
        elif re.search(r"\bQB_TB\s*\(", code):
            yield i + 1, "declared", "a hand-written traceback entry"


def check_one_writer(rel, lines):
    if not rel.startswith("src/quba_ui/fast/qbrendertex") or rel == OWNERSHIP:
        return
    for i, line in enumerate(lines):
        code = line.split("//")[0]
        if WRITES_FIELD.search(code):
            yield i + 1, "one writer", f"writes a field ownership.cpp owns: {line.strip()}"


def check_one_macro(rel, lines):
    if rel.startswith(TRACEBACK_HOMES):
        return
    for i, line in enumerate(lines):
        code = line.split("//")[0]
        if re.search(r"\b(add_traceback|_PyTraceback_Add)\s*\(", code):
            yield i + 1, "one macro", "traceback entry added outside QB_TB"


def check_private(rel, lines):
    for i, line in enumerate(lines):
        code = STRING.sub('""', line).split("//")[0]
        for home, names in PRIVATE_HOMES:
            m = None if rel == home else names.search(code)
            if m:
                yield i + 1, "private", f"{m.group(0).strip()} outside {home}: {line.strip()}"


CHECKS = (check_size, check_declared, check_one_macro, check_one_writer, check_pending, check_private)


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent
    breaches = []
    for path in sources(root):
        rel = path.relative_to(root).as_posix()
        lines = path.read_text().splitlines()
        for check in CHECKS:
            breaches += [f"{rel}:{line}: {rule}: {text}" for line, rule, text in check(rel, lines)]
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
