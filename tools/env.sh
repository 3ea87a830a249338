# Sourced by the tools: which CPython to build and test with, and where its
# venv and build trees live. Checks the choice before anything else happens.
#
#   QUBA_PY=3.12|3.13|3.14|3.15   the version (default 3.12, on aarch64 3.13; taken from
#                                 QUBA_PYTHON when that is set)
#   QUBA_PYTHON=/path/python      this interpreter instead of the search (one of those versions)
#   QUBA_ARCH=x86_64|aarch64      the architecture (default: the machine's own)
#
# A version this machine has no interpreter of (3.14 and 3.15 on Debian 12)
# comes from a Debian testing root (tools/debroot.sh, made once per machine):
# the tool that sourced this file starts again inside it, with the same
# arguments, and finds the interpreter there. Another architecture than the
# machine's (aarch64 on x86-64, through qemu-user) is reached the same way,
# in that architecture's root, where QUBA_PYTHON names a path of the root.
#
# Sets QB_ARCH (x86_64), QB_PYVER (3.12), QB_BASE_PYTHON ("" until
# qb_find_python), QB_VENV (.venv for 3.12, .venv-3.X otherwise) and QB_SUFFIX
# ("" or "-3.X", appended to build/<preset>); on another architecture than
# x86_64 both always name it: .venv-aarch64-3.13, build/<preset>-aarch64-3.13.

qb_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QB_VERSIONS="3.12 3.13 3.14 3.15"
# The versions the Debian testing root provides.
QB_ROOT_VERSIONS="3.14 3.15"
QB_ARCHES="x86_64 aarch64"

qb_die() { echo "quba: $*" >&2; exit 2; }

QB_ARCH=${QUBA_ARCH:-$(uname -m)}
case " $QB_ARCHES " in *" $QB_ARCH "*) ;; *) qb_die "QUBA_ARCH=$QB_ARCH: the tools know ${QB_ARCHES// /, }" ;; esac

qb_known() { case " $QB_VERSIONS " in *" $1 "*) return 0 ;; esac; return 1; }

# Another architecture than the machine's: the tool starts again in that
# architecture's root (same arguments, same checkout path), where it is the
# machine's own. A version it would refuse is refused before the root is made.
if [ "$QB_ARCH" != "$(uname -m)" ]; then
  [ -z "${QUBA_IN_DEBROOT:-}" ] || qb_die "QUBA_ARCH=$QB_ARCH, but this root runs $(uname -m)"
  [ -z "${QUBA_PY:-}" ] || qb_known "$QUBA_PY" || qb_die "QUBA_PY=$QUBA_PY: the modules are built for CPython ${QB_VERSIONS// /, }"
  qb_tool="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
  # there it runs emulated (qemu-user), tens of times slower: QUBA_EMULATED tells the tools
  QUBA_EMULATED=1 exec "$qb_root/tools/debroot.sh" run "$qb_tool" "$@"
fi

# The "3.12" of an interpreter, or nothing when it does not run.
qb_version_of() {
  "$1" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null || true
}

QB_BASE_PYTHON=""
if [ -n "${QUBA_PYTHON:-}" ]; then
  [ -e "$QUBA_PYTHON" ] || qb_die "QUBA_PYTHON=$QUBA_PYTHON: no such file"
  [ -x "$QUBA_PYTHON" ] && [ ! -d "$QUBA_PYTHON" ] || qb_die "QUBA_PYTHON=$QUBA_PYTHON: not an executable file"
  v=$(qb_version_of "$QUBA_PYTHON")
  [ -n "$v" ] || qb_die "QUBA_PYTHON=$QUBA_PYTHON: does not run as a Python interpreter"
  qb_known "$v" || qb_die "QUBA_PYTHON=$QUBA_PYTHON is Python $v; the modules are built for CPython ${QB_VERSIONS// /, }"
  if [ -n "${QUBA_PY:-}" ] && [ "$QUBA_PY" != "$v" ]; then
    qb_die "QUBA_PY=$QUBA_PY but QUBA_PYTHON=$QUBA_PYTHON is Python $v"
  fi
  QB_PYVER=$v
  QB_BASE_PYTHON=$QUBA_PYTHON
else
  # Debian has no CPython 3.12 for arm64
  qb_default=3.12; [ "$QB_ARCH" = x86_64 ] || qb_default=3.13
  QB_PYVER=${QUBA_PY:-$qb_default}
  qb_known "$QB_PYVER" || qb_die "QUBA_PY=$QB_PYVER: the modules are built for CPython ${QB_VERSIONS// /, }"
fi

if [ "$QB_ARCH" != x86_64 ]; then
  QB_VENV="$qb_root/.venv-$QB_ARCH-$QB_PYVER" QB_SUFFIX="-$QB_ARCH-$QB_PYVER"
elif [ "$QB_PYVER" = 3.12 ]; then
  QB_VENV="$qb_root/.venv" QB_SUFFIX=""
else
  QB_VENV="$qb_root/.venv-$QB_PYVER" QB_SUFFIX="-$QB_PYVER"
fi

# Prints a CPython $QB_PYVER with headers found on this machine: the newest
# pyenv one, else python3.X on PATH; nothing when there is none.
qb_search_python() {
  local c v
  if command -v pyenv >/dev/null 2>&1; then
    for v in $(pyenv versions --bare 2>/dev/null | grep -E "^${QB_PYVER//./\\.}(\.[0-9]+)?\$" | sort -t. -k3 -n -r); do
      c="$(pyenv root)/versions/$v/bin/python$QB_PYVER"
      if [ -x "$c" ]; then echo "$c"; return 0; fi
    done
  fi
  for c in "python$QB_PYVER" "/usr/bin/python$QB_PYVER" "/usr/local/bin/python$QB_PYVER"; do
    if [ "$(qb_version_of "$c")" = "$QB_PYVER" ]; then command -v "$c"; return 0; fi
  done
}

# Sets QB_BASE_PYTHON to a CPython $QB_PYVER with headers: QUBA_PYTHON, else
# the search above.
qb_find_python() {
  [ -n "$QB_BASE_PYTHON" ] && return 0
  QB_BASE_PYTHON=$(qb_search_python)
  [ -n "$QB_BASE_PYTHON" ] && return 0
  [ "$QB_ARCH" = x86_64 ] || [ "$QB_PYVER" != 3.12 ] ||
    qb_die "no $QB_ARCH CPython 3.12 found (pyenv, python3.12 on PATH; Debian testing has 3.13 to 3.15 for arm64): take QUBA_PY=3.13, 3.14 or 3.15, or set QUBA_PYTHON=/path/to/python3.12"
  qb_die "no CPython $QB_PYVER found (pyenv, python$QB_PYVER on PATH); set QUBA_PYTHON=/path/to/python$QB_PYVER"
}

# A version this machine lacks but the Debian testing root has: run the tool
# that sourced this file there instead (same arguments, same checkout path).
if [ -z "${QUBA_PYTHON:-}" ] && [ -z "${QUBA_IN_DEBROOT:-}" ] && case " $QB_ROOT_VERSIONS " in *" $QB_PYVER "*) true ;; *) false ;; esac &&
   [ -z "$(qb_search_python)" ]; then
  qb_tool="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
  exec "$qb_root/tools/debroot.sh" run env QUBA_PY="$QB_PYVER" "$qb_tool" "$@"
fi
