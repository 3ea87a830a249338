#!/usr/bin/env bash
# Makes the machine ready: Debian packages for the virtual display, a CPython 3.12
# venv in .venv with the pinned packages. Idempotent and quiet when all is there.
# QUBA_PYTHON=/path/to/python3.12 overrides the interpreter search.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
venv="$root/.venv"

need_apt=()
command -v xvfb-run >/dev/null 2>&1 || need_apt+=(xvfb)
command -v xauth >/dev/null 2>&1 || need_apt+=(xauth)
[ -e /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so ] || need_apt+=(libgl1-mesa-dri)
if [ ${#need_apt[@]} -gt 0 ]; then
  echo "bootstrap: installing ${need_apt[*]}" >&2
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need_apt[@]}" >/dev/null
fi

find_python312() {
  if [ -n "${QUBA_PYTHON:-}" ]; then echo "$QUBA_PYTHON"; return; fi
  local c
  if command -v pyenv >/dev/null 2>&1; then
    for v in $(pyenv versions --bare 2>/dev/null | grep -E '^3\.12(\.[0-9]+)?$' | sort -t. -k3 -n -r); do
      c="$(pyenv root)/versions/$v/bin/python3.12"
      [ -x "$c" ] && { echo "$c"; return; }
    done
  fi
  for c in python3.12 /usr/bin/python3.12 /usr/local/bin/python3.12; do
    if "$c" -c 'import sys; assert sys.version_info[:2] == (3, 12)' >/dev/null 2>&1; then
      command -v "$c"; return
    fi
  done
  echo "bootstrap: no CPython 3.12 found; set QUBA_PYTHON" >&2
  return 1
}

if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import sys; assert sys.version_info[:2] == (3, 12)' 2>/dev/null; then
  py=$(find_python312)
  echo "bootstrap: creating .venv with $py" >&2
  rm -rf "$venv"
  "$py" -m venv "$venv"
fi
stamp="$venv/.requirements-dev.txt"
if ! cmp -s "$root/requirements-dev.txt" "$stamp"; then
  echo "bootstrap: installing Python packages" >&2
  "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$root/requirements-dev.txt"
  cp "$root/requirements-dev.txt" "$stamp"
fi
