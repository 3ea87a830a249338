#!/usr/bin/env bash
# Builds and runs the whole test suite: tools/test.sh [release|asan|debug] [pytest args...]
# on CPython 3.12, or 3.13, 3.14, 3.15 with QUBA_PY=3.X (tools/env.sh). Runs under a
# virtual X display when there is no screen (real raylib needs one).
set -euo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
preset=release
case "${1:-}" in release|asan|debug) preset=$1; shift ;; esac
"$root/tools/build.sh" "$preset"
cd "$root"
build="$root/build/$preset$QB_SUFFIX"
export QUBA_BUILD="$build"
export PYTHONDONTWRITEBYTECODE=1
echo "test: $preset build, $("$QB_VENV/bin/python" -VV | head -1)" >&2
run=("$QB_VENV/bin/python" -m pytest -n 2 -p no:cacheprovider "$@")
# Emulation runs the suite 40 to 80 times slower: the per-test limit, there
# to stop a hang, grows with it (300 s natively, pyproject.toml).
[ -z "${QUBA_EMULATED:-}" ] || run+=(--timeout=7200)
if [ "$preset" = asan ]; then
  # Only the interpreter gets the sanitizer runtime, not the X server.
  run=(env "LD_PRELOAD=$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so.6)" PYTHONMALLOC=malloc
       "ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:abort_on_error=1:log_path=$build/report"
       "LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0" QUBA_KEEP_WINDOW=1
       "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$build/report"
       "${run[@]}")
  rm -f "$build"/report.*
fi
status=0
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}" || status=$?
else
  "${run[@]}" || status=$?
fi
if [ "$preset" = asan ]; then
  # an allocation beyond the sanitizer's limit fails as a MemoryError
  # (allocator_may_return_null) and leaves only this warning: no report
  for f in "$build"/report.*; do
    [ -e "$f" ] || continue
    grep -qv 'WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]* bytes' "$f" || rm -f "$f"
  done
  # LeakSanitizer's own stop-the-world tracer now and then crashes at a
  # process's exit (google/sanitizers#1353): that process's leak check did
  # not run, which is said, but no finding was made
  for f in "$build"/report.*; do
    [ -e "$f" ] || continue
    if ! grep -qvE '^Tracer caught signal 11: |^==[0-9]+==LeakSanitizer has encountered a fatal error\.$|^==[0-9]+==HINT: ' "$f"; then
      echo "test: LeakSanitizer's tracer crashed at the exit of process ${f##*.}; its leak check did not run" >&2
      rm -f "$f"
    fi
  done
fi
if [ "$preset" = asan ] && ls "$build"/report.* >/dev/null 2>&1; then
  echo "sanitizer reports:" >&2; cat "$build"/report.* >&2; status=1
fi
exit $status
