#!/usr/bin/env bash
# Makes the machine ready: Debian packages (the compiler, the virtual display), a venv of
# the chosen CPython (3.12 by default; QUBA_PY=3.13, or QUBA_PYTHON=/path/to/python,
# see tools/env.sh) with the pinned packages. Idempotent and quiet when all is there.
set -euo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
venv=$QB_VENV

need_apt=()
# the compiler (CMake and Ninja come with the venv)
command -v g++ >/dev/null 2>&1 || need_apt+=(g++)
command -v xvfb-run >/dev/null 2>&1 || need_apt+=(xvfb)
command -v xauth >/dev/null 2>&1 || need_apt+=(xauth)
# Mesa's software OpenGL, under this machine's multiarch directory
multiarch=$(gcc -print-multiarch 2>/dev/null || true)
[ -n "$multiarch" ] || multiarch=$(uname -m)-linux-gnu
[ -e "/usr/lib/$multiarch/dri/swrast_dri.so" ] || need_apt+=(libgl1-mesa-dri)
if [ ${#need_apt[@]} -gt 0 ]; then
  echo "bootstrap: installing ${need_apt[*]}" >&2
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need_apt[@]}" >/dev/null
fi

# The venv is made anew when it is missing, of another version, or of another
# interpreter than the QUBA_PYTHON given.
base_stamp="$venv/.base-python"
fresh=0
if [ ! -x "$venv/bin/python" ] || [ "$(qb_version_of "$venv/bin/python")" != "$QB_PYVER" ]; then
  fresh=1
elif [ -n "${QUBA_PYTHON:-}" ] && [ "$(cat "$base_stamp" 2>/dev/null)" != "$(readlink -f "$QUBA_PYTHON")" ]; then
  fresh=1
fi
if [ $fresh = 1 ]; then
  qb_find_python
  "$QB_BASE_PYTHON" - <<'PY' || exit 2
import os, sys, sysconfig
h = os.path.join(sysconfig.get_paths()["include"], "Python.h")
if not os.path.exists(h):
    sys.exit(f"quba: {sys.executable} has no development headers ({h} is missing)")
PY
  echo "bootstrap: creating ${venv#$root/} with $QB_BASE_PYTHON" >&2
  rm -rf "$venv"
  "$QB_BASE_PYTHON" -m venv "$venv"
  readlink -f "$QB_BASE_PYTHON" > "$base_stamp"
fi
stamp="$venv/.requirements-dev.txt"
if ! cmp -s "$root/requirements-dev.txt" "$stamp"; then
  echo "bootstrap: installing Python packages into ${venv#$root/}" >&2
  "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$root/requirements-dev.txt"
  cp "$root/requirements-dev.txt" "$stamp"
fi
