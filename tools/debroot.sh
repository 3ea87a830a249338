#!/usr/bin/env bash
# The Debian testing root that holds the CPython versions this machine has no
# binary of (3.14, 3.15): made once per machine with debootstrap, outside the
# checkout, then used to run a tool inside with the checkout at its own path.
#
#   tools/debroot.sh make             make the root when it is missing (about four minutes)
#   tools/debroot.sh run CMD [ARG...] run CMD inside it, from the current directory
#   tools/debroot.sh path             print where the root lives
#
# QUBA_DEBROOT=/path puts the root elsewhere (default /var/cache/quba/debian-testing).
# The Debian registry is the one this machine's apt already uses.
set -euo pipefail

root=${QUBA_DEBROOT:-/var/cache/quba/debian-testing}
checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Bump when the package list changes: a root of another generation is made anew.
generation=1
packages=python3.14-dev,python3.14-venv,python3.15-dev,python3.15-venv,g++,cmake,ninja-build,git,ca-certificates,xvfb,xauth,libgl1,libgl1-mesa-dri,libx11-6,binutils,patchelf

die() { echo "debroot: $*" >&2; exit 2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The first Debian archive named in the machine's apt sources (deb822 or one-line form).
mirror() {
  local m
  m=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v -- '-security' | head -n 1 || true)
  if [ -z "$m" ]; then
    m=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        | awk '{for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' | grep -v -- '-security' | head -n 1 || true)
  fi
  [ -n "$m" ] || die "no Debian archive found in /etc/apt/sources.list*"
  echo "$m"
}

ready() { [ "$(cat "$root/.quba-generation" 2>/dev/null)" = "$generation" ]; }

make_root() {
  ready && return 0
  as_root mkdir -p "$(dirname "$root")"
  # One maker at a time; a second waits and then finds the root made.
  exec 9>"$root.lock"
  flock 9
  ready && return 0
  command -v debootstrap >/dev/null 2>&1 || {
    echo "debroot: installing debootstrap" >&2
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq debootstrap >/dev/null
  }
  local m tmp
  m=$(mirror)
  tmp="$root.new"
  as_root rm -rf "$tmp"
  echo "debroot: making a Debian testing root in $root from $m (a few minutes, once per machine)" >&2
  if ! as_root debootstrap --variant=minbase --include="$packages" testing "$tmp" "$m" >"$root.log" 2>&1; then
    tail -n 30 "$root.log" >&2
    die "debootstrap failed (whole log: $root.log)"
  fi
  as_root rm -rf "$root"
  as_root mv "$tmp" "$root"
  echo "$generation" | as_root tee "$root/.quba-generation" >/dev/null
  echo "debroot: ready" >&2
}

# Runs "$@" inside the root in a private mount namespace: nothing stays mounted
# after it. The checkout is mounted at its own path so that paths in build
# trees and venvs mean the same inside and out.
run_in_root() {
  make_root
  # How the network is reached here: the machine's resolver, hosts and CA bundle.
  local f
  for f in /etc/hosts /etc/resolv.conf; do
    [ -e "$f" ] && as_root cp -L "$f" "$root$f" 2>/dev/null || true
  done
  [ -e /etc/ssl/certs/ca-certificates.crt ] && as_root cp -L /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
  local pass=() v
  for v in $(compgen -e); do
    case "$v" in
      QUBA_*|PYTEST_*|PYTHON*|HYPOTHESIS_*|DISPLAY|TERM|CI) pass+=("$v=${!v}") ;;
    esac
  done
  as_root unshare -m -- /bin/bash -s -- "$root" "$checkout" "$PWD" "${pass[@]}" -- "$@" <<'SH'
set -euo pipefail
root=$1 checkout=$2 cwd=$3; shift 3
envs=()
while [ "$1" != -- ]; do envs+=("$1"); shift; done
shift
mount --make-rprivate /
mount --rbind /proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
mkdir -p "$root$checkout"
mount --bind "$checkout" "$root$checkout"
exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
  QUBA_IN_DEBROOT=1 "${envs[@]}" /bin/bash -c 'cd "$1" && shift && exec "$@"' - "$cwd" "$@"
SH
}

case "${1:-}" in
  make) make_root ;;
  run) shift; [ $# -gt 0 ] || die "run: no command"; run_in_root "$@" ;;
  path) echo "$root" ;;
  *) die "usage: tools/debroot.sh make | run CMD [ARG...] | path" ;;
esac
