#!/usr/bin/env bash
# Runs tests under valgrind memcheck on the debug build (-O0 -g).
#
#   tools/memcheck.sh                     # the bridge and stand-in tests
#   tools/memcheck.sh tests/test_cache_access.py -k get   # any pytest selection
#
# Exit status 99 when valgrind found an error or a definite leak (with the
# interpreter's own one-off allocations suppressed by tools/valgrind-python.supp),
# else pytest's. The full log goes to build/debug/memcheck.log.
set -uo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
"$root/tools/build.sh" debug || exit 1
cd "$root"
# Valgrind cannot throw std::bad_alloc: a failing operator new aborts the run, so the
# tests that ask for more memory than there is stay out of the default selection.
[ $# -eq 0 ] && set -- tests/test_bridge_capi.py tests/test_bridge_convert.py tests/test_bridge_drawing.py \
  tests/test_bridge_modes.py tests/test_bridge_qbshaders.py tests/test_bridge_shaders.py tests/test_siblings.py \
  -k "not test_length_hint_failures"
log="$root/build/debug$QB_SUFFIX/memcheck.log"
export QUBA_BUILD="$root/build/debug$QB_SUFFIX" PYTHONMALLOC=malloc PYTHONDONTWRITEBYTECODE=1
run=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite
     --error-exitcode=99 --num-callers=40 --suppressions="$root/tools/valgrind-python.supp"
     --log-file="$log" "$QB_VENV/bin/python" -m pytest -p no:cacheprovider -p no:xdist -q "$@")
status=0
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}" || status=$?
else
  "${run[@]}" || status=$?
fi
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|Invalid|uninitialised" "$log" | sort | uniq -c | head -20 >&2
echo "memcheck log: $log (exit $status)" >&2
exit $status
