#!/usr/bin/env bash
# The Debian testing root that holds the CPython versions this machine has no
# binary of (3.14, 3.15), or an arm64 one for aarch64 (3.13 to 3.15, run
# through qemu-user): made once per machine with debootstrap, outside the
# checkout, then used to run a tool inside with the checkout at its own path.
#
#   tools/debroot.sh make             make the root when it is missing (about four minutes;
#                                     arm64 about eight)
#   tools/debroot.sh run CMD [ARG...] run CMD inside it, from the current directory
#   tools/debroot.sh path             print where the root lives
#
# QUBA_ARCH=aarch64 picks the arm64 root (default: the machine's own architecture).
# QUBA_DEBROOT=/path puts the root elsewhere (default /var/cache/quba/debian-testing,
# /var/cache/quba/debian-testing-arm64 for aarch64).
# The Debian registry is the one this machine's apt already uses.
set -euo pipefail

checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host_arch=$(uname -m)
arch=${QUBA_ARCH:-$host_arch}
common=g++,cmake,ninja-build,git,ca-certificates,xvfb,xauth,libgl1,libgl1-mesa-dri,libx11-6,binutils,patchelf
# Bump when the package list changes: a root of another generation is made anew.
if [ "$arch" = "$host_arch" ]; then
  root=${QUBA_DEBROOT:-/var/cache/quba/debian-testing}
  generation=1 foreign=""
  packages=python3.14-dev,python3.14-venv,python3.15-dev,python3.15-venv,$common
elif [ "$arch" = aarch64 ] && [ "$host_arch" = x86_64 ]; then
  root=${QUBA_DEBROOT:-/var/cache/quba/debian-testing-arm64}
  generation=1 foreign=arm64
  packages=python3.13-dev,python3.13-venv,python3.14-dev,python3.14-venv,python3.15-dev,python3.15-venv,$common
else
  echo "debroot: QUBA_ARCH=$arch: this machine ($host_arch) makes roots for $host_arch and, on x86_64, aarch64" >&2
  exit 2
fi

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

apt_install() {
  echo "debroot: installing $*" >&2
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "$@" >/dev/null
}

# arm64 programs run here through qemu-user, registered with binfmt_misc; the
# "F" flag Debian's qemu-user-static registers with lets it work inside the
# root without a copy of qemu there.
emulation() {
  [ -n "$foreign" ] || return 0
  [ -e /proc/sys/fs/binfmt_misc/register ] || as_root mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    command -v qemu-aarch64-static >/dev/null 2>&1 && command -v update-binfmts >/dev/null 2>&1 ||
      apt_install qemu-user-static binfmt-support
    [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || as_root update-binfmts --enable qemu-aarch64 >/dev/null 2>&1 || true
  fi
  [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || die "no qemu-aarch64 handler in /proc/sys/fs/binfmt_misc after installing qemu-user-static"
}

make_root() {
  ready && return 0
  as_root mkdir -p "$(dirname "$root")"
  # One maker at a time; a second waits and then finds the root made.
  exec 9>"$root.lock"
  flock 9
  ready && return 0
  command -v debootstrap >/dev/null 2>&1 || apt_install debootstrap
  emulation
  local m tmp
  m=$(mirror)
  tmp="$root.new"
  as_root rm -rf "$tmp"
  echo "debroot: making a Debian testing${foreign:+ $foreign} root in $root from $m (a few minutes, once per machine)" >&2
  if [ -z "$foreign" ]; then
    if ! as_root debootstrap --variant=minbase --include="$packages" testing "$tmp" "$m" >"$root.log" 2>&1; then
      tail -n 30 "$root.log" >&2
      die "debootstrap failed (whole log: $root.log)"
    fi
  else
    # The first stage unpacks on this machine; the second runs the root's own
    # maintainer scripts, so under emulation.
    if ! { as_root debootstrap --arch="$foreign" --foreign --variant=minbase --include="$packages" testing "$tmp" "$m" &&
           as_root chroot "$tmp" /debootstrap/debootstrap --second-stage; } >"$root.log" 2>&1; then
      tail -n 30 "$root.log" >&2
      die "debootstrap failed (whole log: $root.log)"
    fi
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
  emulation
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
